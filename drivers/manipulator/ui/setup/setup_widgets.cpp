/*
 * Builds the labelled edits, groups and texts of the setup pages and changes controls from code
 * without that counting as user input. Widgets get their parent as they are made, so Qt deletes
 * them with the page.
 */
#include "drivers/manipulator/ui/setup/setup_widgets.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include "framework/tzmdoubleedit.h"
#include "platform/runtime_text.h"

namespace setup_ui {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Bracketed(const std::string& unit) { return "[" + unit + "]"; }

std::string Formatted(double value, const char* mask) { return platform::FormatFloat(mask, value); }

TZMDoubleEdit* DoubleEdit(QWidget* parent, const char* mask, double minimum, double maximum) {
  auto* edit = new TZMDoubleEdit(parent);
  edit->SetMask(mask);
  edit->SetMinimum(minimum);
  edit->SetMaximum(maximum);
  edit->setFixedWidth(90);
  return edit;
}

void SetCheckedQuietly(QAbstractButton* box, bool on) {
  QSignalBlocker quiet(box);
  box->setChecked(on);
}

// An edit left at 0 to 10 by the previous axis would turn a value of 20 into 10 if the value went
// in before the new bounds.
void ShowLimit(TZMDoubleEdit* edit, double minimum, double maximum, double value) {
  edit->SetMinimum(minimum);
  edit->SetMaximum(maximum);
  edit->SetValue(value);
}

QGroupBox* Group(const char* caption, QWidget* parent) { return new QGroupBox(caption, parent); }

QLabel* EditRow(QGridLayout* grid, int row, const char* label, QWidget* edit, const char* unit) {
  // The labels take the widget the grid is installed on as their parent, so create the grid on its
  // group first.
  QWidget* parent = grid->parentWidget();
  grid->addWidget(new QLabel(label, parent), row, 0);
  grid->addWidget(edit, row, 1);
  if (unit == nullptr) return nullptr;
  auto* unitLabel = new QLabel(unit, parent);
  grid->addWidget(unitLabel, row, 2);
  return unitLabel;
}

}  // namespace setup_ui
