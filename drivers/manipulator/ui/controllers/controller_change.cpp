#include "drivers/manipulator/ui/controllers/controller_change.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/motors/owed_stops.h"

namespace controller_change {

bool StopOwed(Axis& axis) { return axis.Motion().why == KnownMotion::Why::kStopUnconfirmed; }

bool InMotion(Axis& axis) {
  // Read in the order a start goes: a move's start flags clear only once its starts are counted,
  // and a count makes the motion not known until a reading has come back after it.
  return axis.IsMoveLoading() || axis.IsStartInProgress() || axis.Motion().MayMove();
}

std::string RefusalText(Axis& axis, const std::string& inMotionText) {
  MotorDriver* driver = axis.GetMotorDriver();
  if (driver == nullptr || !StopOwed(axis)) return inMotionText;
  // A controller that never answers again keeps the refusal for the program's life: the text names
  // the ways out.
  const std::string name = axis.NameCopy();
  return inMotionText + "\nA stop is still owed to the controller of axis " + name + " (" +
         OwedStops::Describe(*driver).Where() +
         "): it goes out again as soon as that controller answers. If it stays silent, restore its power or its "
         "cable, or end the program: the end names axis " +
         name + " as one that did not confirm it stopped.";
}

bool InMotion(const std::vector<Axis*>& axes) {
  for (Axis* axis : axes)
    if (axis != nullptr && InMotion(*axis)) return true;
  return false;
}

std::string RefusalText(const std::vector<Axis*>& axes, const std::string& inMotionText) {
  std::string text = inMotionText;
  for (Axis* axis : axes)
    if (axis != nullptr) text = RefusalText(*axis, text);  // each adds the line of its stop owed
  return text;
}

}  // namespace controller_change
