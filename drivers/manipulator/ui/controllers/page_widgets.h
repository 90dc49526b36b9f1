/*
 * Creates edits, labels, buttons and the direction list at fixed pixel positions, and converts the
 * list's check marks to a bit value and back. Each builder gives its widget the passed parent,
 * which owns and deletes it, so the returned pointers are for access and not for deletion.
 */
#pragma once
// Builders of the controller pages' controls, placed at fixed positions as the pages lay out.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

#include "drivers/manipulator/ui/controllers/motor_page_rules.h"

namespace page_widgets {

// Edit and Number vary together, so integer and decimal edits share one builder; a null mask
// leaves the edit's own format.
template <typename Edit, typename Number>
Edit* ValueEdit(QWidget* parent, int left, int top, int width, Number minimum, Number maximum,
                const char* mask = nullptr) {
  auto* edit = new Edit(parent);
  edit->setGeometry(left, top, width, 21);
  edit->SetMinimum(minimum);
  edit->SetMaximum(maximum);
  if (mask != nullptr) edit->SetMask(mask);
  return edit;
}

inline QLabel* Label(QWidget* parent, const char* text, int left, int top, int width = 60) {
  auto* label = new QLabel(text, parent);
  // Three pixels down, so a label given the same top as a 21-pixel edit lines up with its text.
  label->setGeometry(left, top + 3, width, 16);
  return label;
}

inline QPushButton* SetButton(QWidget* parent, int left, int top, int width = 33) {
  auto* button = new QPushButton("Set", parent);
  button->setGeometry(left, top, width, 21);
  return button;
}

// The direction list with its four bits.
inline QListWidget* DirectionList(QWidget* parent, int left, int top, int width, int height) {
  auto* list = new QListWidget(parent);
  list->setGeometry(left, top, width, height);
  for (const std::string& item : motor_page::DirectionItems()) {
    auto* row = new QListWidgetItem(QString::fromStdString(item), list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // Setting a check state is what makes the row display a check box; the flag alone does not.
    row->setCheckState(Qt::Unchecked);
  }
  return list;
}

// The row number is the bit number, so the rows must keep the order of DirectionItems.
inline int CheckedBits(const QListWidget* list) {
  std::vector<bool> checks;
  for (int i = 0; i < list->count(); ++i) checks.push_back(list->item(i)->checkState() == Qt::Checked);
  return motor_page::DirectionBits(checks);
}

inline void ShowBits(QListWidget* list, int bits) {
  const std::vector<bool> checks = motor_page::DirectionChecks(bits, list->count());
  // Each row that changes makes the list emit itemChanged, so a caller with a handler on it has to
  // mute that handler first.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(checks[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

}  // namespace page_widgets
