#include "drivers/manipulator/ui/checked_field.h"

#include <QLabel>

#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"

namespace checked_field {

namespace {

void Show(const std::string& text) { platform::MessageBox(nullptr, text, "Error", platform::MB_ICONERROR); }

template <typename Edit>
void BindEdit(Edit* edit, const ConfigRules::Bounds& entry, const QLabel* unitLabel, bool whole) {
  const std::string field = entry.field;
  const std::string unit = entry.unit;
  edit->OnRefuse = [field, unit, unitLabel, whole](TZMCustomEdit* sender, const AnsiString& typed) {
    auto* self = static_cast<Edit*>(sender);
    Show(RefusalText(field, typed, self->GetMinimum(), self->GetMaximum(),
                     unitLabel != nullptr ? unitLabel->text().toStdString() : unit, whole));
  };
}

}  // namespace

std::string RefusalText(const std::string& field, const std::string& typed, double minimum, double maximum,
                        const std::string& unit, bool whole) {
  std::string text = field + " \"" + typed + "\" is not accepted: enter a " + (whole ? "whole " : "") +
                     "number from " + ConfigRules::NumberText(minimum) + " to " + ConfigRules::NumberText(maximum);
  if (!unit.empty()) text += " " + unit;
  return text;
}

void Bind(TZMDoubleEdit* edit, const ConfigRules::Bounds& entry, const QLabel* unitLabel) {
  edit->SetMinimum(entry.minimum);
  edit->SetMaximum(entry.maximum);
  edit->SetWholeNumbers(entry.whole);
  BindEdit(edit, entry, unitLabel, entry.whole);
}

void Bind(TZMIntegerEdit* edit, const ConfigRules::Bounds& entry, const QLabel* unitLabel) {
  edit->SetMinimum(static_cast<int>(entry.minimum));
  edit->SetMaximum(static_cast<int>(entry.maximum));
  BindEdit(edit, entry, unitLabel, true);
}

void ShowRefusal(const ConfigRules::Bounds& entry, const std::string& typed) {
  Show(RefusalText(entry.field, typed, entry.minimum, entry.maximum, entry.unit, entry.whole));
}

}  // namespace checked_field
