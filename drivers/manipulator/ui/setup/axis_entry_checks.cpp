#include "drivers/manipulator/ui/setup/axis_entry_checks.h"

#include <cmath>
#include <optional>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"
#include "drivers/manipulator/ui/setup/limit_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "platform/dialog_service.h"

namespace axis_entry {

std::string Unit(Axis* axis, int (Axis::*getter)(std::string*)) {
  AnsiString unit;
  (axis->*getter)(&unit);
  return setup_ui::Bracketed(unit);
}

double UnitsPerRevolution(Axis* axis) {
  return dynamic_cast<RotatoricAxis*>(axis) != nullptr ? 360.0 : axis->GetUnitsPerRevolution();
}

bool RefuseStoppingEntry(Axis* axis, ConfigRules::Factor entered, const char* field, double value) {
  ConfigRules::Motion motion{double(axis->GetMotorStepsPerRev()), axis->GetVelocity(), axis->GetGear(),
                             dynamic_cast<RotatoricAxis*>(axis) != nullptr};
  (entered == ConfigRules::Factor::kGear ? motion.gear : motion.velocity) = value;
  const std::string unit = entered == ConfigRules::Factor::kVelocity ? Unit(axis, &Axis::GetVelocityUnit) : "";
  const std::optional<std::string> refusal = ConfigRules::StepRateRefusal(motion, entered, field, unit);
  if (refusal) platform::MessageBox(nullptr, *refusal, "Error", platform::MB_ICONERROR);
  return refusal.has_value();
}

bool RefuseUncountable(Axis* axis, const char* what, double value, double gear, bool velocity) {
  const double units = UnitsPerRevolution(axis);
  const int steps = axis->GetMotorStepsPerRev();
  if (LimitRules::StepsFit(value, gear, steps, units)) return false;
  const double largest = std::fabs(2147483647.0 * (units != 0.0 ? units : 1.0) / (gear * steps));
  const std::string unit = Unit(axis, velocity ? &Axis::GetVelocityUnit : &Axis::GetPositionUnit);
  platform::MessageBox(nullptr,
                       motor_page::TooManyStepsText(what, setup_ui::Formatted(value), unit, setup_ui::Formatted(largest)),
                       "Error", platform::MB_ICONERROR);
  return true;
}

}  // namespace axis_entry
