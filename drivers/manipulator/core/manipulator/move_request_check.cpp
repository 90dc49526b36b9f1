/*
 * The refusal functions read the axis and answer with text, where an empty string means no
 * objection. MoveRefusal applies the target and velocity checks to values already stored in the
 * axis, and Accept turns a collected list into one yes or no.
 */
#include "drivers/manipulator/core/manipulator/move_request_check.h"

#include <algorithm>
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace MoveRequestCheck {

AnsiString TargetRefusal(Axis* axis, double rawTarget) {
  const AnsiString head = "Can't move axis " + axis->NameCopy() + " to " + platform::FloatToStr(rawTarget);
  // Comes before the rotary shortcut, which would otherwise let NaN or infinity through.
  if (!std::isfinite(rawTarget)) return head + ": the target is not a finite number";
  if (dynamic_cast<RotatoricAxis*>(axis) != nullptr) return {};
  // An axis standing at 10.5 with a maximum of 10 may still be asked to stay at 10.5.
  if (std::fabs(rawTarget - axis->GetPosition(true)) < kSamePosition) return {};  // it stays where it is
  const double min = axis->GetMinPosition(), max = axis->GetMaxPosition();
  // With a maximum of 10, a target of 10.0005 passes and 10.002 is refused.
  if (rawTarget >= min - kRangeTolerance && rawTarget <= max + kRangeTolerance) return {};
  return head + ": the target lies outside its range " + platform::FloatToStr(min) + " .. " +
         platform::FloatToStr(max);
}

AnsiString VelocityRefusal(Axis* axis, double velocity) {
  if (std::isfinite(velocity)) return {};
  return "Can't move axis " + axis->NameCopy() + " at velocity " + platform::FloatToStr(velocity) +
         ": the velocity is not a finite number";
}

AnsiString MoveRefusal(Axis* axis) {
  if (!axis->IsContinuousMove()) {
    AnsiString refusal = TargetRefusal(axis, axis->GetTargetPosition(true));
    if (!refusal.empty()) return refusal;
  }
  return VelocityRefusal(axis, axis->GetVelocity());
}

double ClampVelocity(Axis* axis, double velocity) {
  // NaN comes out of both comparisons unchanged, so finiteness has to be checked beforehand.
  return std::min(std::max(velocity, axis->GetMinVelocity()), axis->GetMaxVelocity());
}

bool Accept(const std::vector<AnsiString>& refusals) {
  // The list's size decides, not its texts, so callers must add only non-empty answers.
  if (refusals.empty()) return true;
  AnsiString text;
  for (const AnsiString& refusal : refusals) text += (text.empty() ? "" : "\n") + refusal;
  platform::MessageBox(nullptr, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

}  // namespace MoveRequestCheck
