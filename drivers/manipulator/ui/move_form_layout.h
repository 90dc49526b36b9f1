#pragma once
// Small builders shared by the move forms: a group box with a grid of captioned rows.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>

#include "framework/tzmdoubleedit.h"
#include "platform/runtime_text.h"

namespace move_form_layout {

// A unit as its label shows it: "[mm]".
inline QString UnitText(const AnsiString& unit) { return QString::fromStdString("[" + unit + "]"); }

// A read-back value with the forms' three decimals.
inline QString NumberText(double v) { return QString::fromStdString(platform::FormatFloat("0.000", v)); }

// A group box with a grid; the caller adds rows.
inline QGroupBox* Group(QWidget* parent, const char* title, QGridLayout** grid) {
  auto* box = new QGroupBox(title, parent);
  *grid = new QGridLayout(box);
  (*grid)->setContentsMargins(3, 1, 3, 1);
  (*grid)->setHorizontalSpacing(3);
  (*grid)->setVerticalSpacing(1);
  return box;
}

// A value edit with the move forms' mask.
inline TZMDoubleEdit* ValueEdit(QWidget* parent) {
  auto* edit = new TZMDoubleEdit(parent);
  edit->SetMask("0.000");
  edit->setFixedSize(58, 19);
  return edit;
}

// "caption" | widget | unit label in one row of the grid.
inline QLabel* Row(QGridLayout* grid, int row, const char* caption, QWidget* widget, QWidget* parent) {
  grid->addWidget(new QLabel(caption, parent), row, 0);
  grid->addWidget(widget, row, 1);
  // As wide as its unit: the value beside it needs the room ("-299.700").
  auto* unit = new QLabel("[]", parent);
  grid->addWidget(unit, row, 2);
  return unit;
}

// The move group on the left and the info group on the right, filling the form's 333 pixels.
inline void SideBySide(QWidget* form, QGroupBox* move, QGroupBox* info) {
  auto* row = new QHBoxLayout(form);
  row->setContentsMargins(2, 0, 2, 2);
  row->setSpacing(2);
  move->setFixedWidth(176);
  info->setFixedWidth(151);
  row->addWidget(move);
  row->addWidget(info);
}

}  // namespace move_form_layout
