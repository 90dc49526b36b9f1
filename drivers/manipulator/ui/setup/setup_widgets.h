#pragma once
// Small builders and texts the setup windows share.
#include <string>

#include "drivers/manipulator/core/kernel/file_exists.h"

#include <QString>

class QAbstractButton;
class QGridLayout;
class QGroupBox;
class QLabel;
class QWidget;
class TZMDoubleEdit;

namespace setup_ui {

QString Q(const std::string& text);
// "[" + unit + "]".
std::string Bracketed(const std::string& unit);
// A value formatted with a run-time mask ("0.000").
std::string Formatted(double value, const char* mask = "0.000");
using ::FileExists;  // core/kernel/file_exists.h

TZMDoubleEdit* DoubleEdit(QWidget* parent, const char* mask, double minimum, double maximum);
QGroupBox* Group(const char* caption, QWidget* parent);
// The widget, named so tests and on-screen scripts find it.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}
// Checks or clears the box without its click handlers running.
void SetCheckedQuietly(QAbstractButton* box, bool on);
// The bounds first, so the value shown is the axis's and not one clamped to another axis's bounds.
void ShowLimit(TZMDoubleEdit* edit, double minimum, double maximum, double value);
// label | edit | unit label, on one row of a grid; returns the unit label (null without unit).
QLabel* EditRow(QGridLayout* grid, int row, const char* label, QWidget* edit, const char* unit = nullptr);

}  // namespace setup_ui
