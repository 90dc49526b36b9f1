/*
 * Asks the axis's step rules whether values fit the controller's step count at a given gear, and
 * shows an error box for the first that does not. A true result means refused: putting the entry
 * back and not storing it is left to the caller.
 */
#include "drivers/manipulator/ui/setup/axis_entry_checks.h"

#include <optional>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "platform/dialog_service.h"

namespace axis_entry {

std::string Unit(Axis* axis, int (Axis::*getter)(std::string*)) {
  AnsiString unit;
  (axis->*getter)(&unit);
  return setup_ui::Bracketed(unit);
}

bool RefuseUncountable(Axis* axis, const std::vector<StepRules::Kept>& kept, double gear) {
  const StepRules rules = axis->GetStepRules().WithGear(gear);  // the gear entered in place of its own
  const std::optional<StepRules::Kept> refused = rules.FirstUncountable(kept);
  if (!refused) return false;
  const bool speed = refused->kind == StepRules::Kind::kSpeed;
  // The unit follows the kind of the refused value, since one list may mix speeds and distances.
  const std::string unit = Unit(axis, speed ? &Axis::GetVelocityUnit : &Axis::GetPositionUnit);
  platform::MessageBox(nullptr,
                       motor_page::TooManyStepsText(refused->field, setup_ui::Formatted(refused->value), unit,
                                                    setup_ui::Formatted(rules.Largest())),
                       "Error", platform::MB_ICONERROR);
  return true;
}

// Wraps the single value in a one-element list, so both forms share one test and one message.
bool RefuseUncountable(Axis* axis, const char* what, double value, double gear, bool velocity) {
  const StepRules::Kind kind = velocity ? StepRules::Kind::kSpeed : StepRules::Kind::kDistance;
  return RefuseUncountable(axis, {{what, value, kind}}, gear);
}

}  // namespace axis_entry
