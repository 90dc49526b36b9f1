/*
 * Gives the edits of setup pages an OnRefuse handler that explains a refused entry in a message
 * box. Both Bind overloads go through BindEdit and differ in the whole-number wording and in where
 * the unit comes from; RefusalText composes the sentence.
 */
#include "drivers/manipulator/ui/checked_field.h"

#include <QLabel>

#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"

namespace checked_field {

namespace {

template <typename Edit>
void BindEdit(Edit* edit, const std::string& field, const QLabel* unitLabel, const std::string& unit, bool whole) {
  // Limits and label text are read at the moment of refusal, so a range or unit changed after
  // binding shows correctly. field and unit are copied, but unitLabel is kept as a pointer and
  // must live as long as the handler can be called.
  edit->OnRefuse = [field, unit, unitLabel, whole](TZMCustomEdit* sender, const AnsiString& typed) {
    auto* self = static_cast<Edit*>(sender);
    platform::MessageBox(nullptr,
                         RefusalText(field, typed, self->GetMinimum(), self->GetMaximum(),
                                     unitLabel != nullptr ? unitLabel->text().toStdString() : unit, whole),
                         "Error", platform::MB_ICONERROR);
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

void Bind(TZMDoubleEdit* edit, const std::string& field, const QLabel* unitLabel, const std::string& unit) {
  BindEdit(edit, field, unitLabel, unit, false);
}

void Bind(TZMIntegerEdit* edit, const std::string& field, const std::string& unit) {
  BindEdit(edit, field, nullptr, unit, true);
}

}  // namespace checked_field
