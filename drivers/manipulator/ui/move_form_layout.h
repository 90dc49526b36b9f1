#pragma once
// Small builders shared by the move forms: a group box with a grid of captioned rows.
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "framework/tzmdoubleedit.h"

namespace move_form_layout {

// A group box with a grid; the caller adds rows.
inline QGroupBox* Group(QWidget* parent, const char* title, QGridLayout** grid) {
  auto* box = new QGroupBox(title, parent);
  *grid = new QGridLayout(box);
  (*grid)->setContentsMargins(4, 2, 4, 2);
  (*grid)->setVerticalSpacing(2);
  return box;
}

// A value edit with the move forms' mask.
inline TZMDoubleEdit* ValueEdit(QWidget* parent) {
  auto* edit = new TZMDoubleEdit(parent);
  edit->SetMask("0.000");
  edit->setFixedWidth(72);
  return edit;
}

// "caption" | widget | unit label in one row of the grid.
inline QLabel* Row(QGridLayout* grid, int row, const char* caption, QWidget* widget, QWidget* parent) {
  grid->addWidget(new QLabel(caption, parent), row, 0);
  grid->addWidget(widget, row, 1);
  auto* unit = new QLabel("[]", parent);
  grid->addWidget(unit, row, 2);
  return unit;
}

}  // namespace move_form_layout
