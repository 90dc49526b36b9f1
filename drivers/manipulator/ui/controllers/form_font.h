#pragma once
// The forms' font, Tahoma 8 pt, or a narrow sans of the same size where Tahoma is not installed,
// so the captions fit the places the forms give them.
#include <QFont>
#include <QStringList>

inline QFont FormFont() {
  QFont font;
  font.setFamilies({"Tahoma", "DejaVu Sans Condensed", "Liberation Sans Narrow"});
  font.setPointSize(8);
  return font;
}
