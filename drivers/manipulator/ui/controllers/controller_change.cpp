#include "drivers/manipulator/ui/controllers/controller_change.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"

namespace controller_change {

namespace {

// "address 2 on COM5", "address 1 at 192.168.0.7", or "address 3" where the line names no port.
std::string ControllerOf(MotorDriver& driver) {
  std::string where = "address " + std::to_string(driver.GetAddress());
  if (driver.IsEthernetPLC()) return where + " at " + driver.GetIPAddress();
  if (const int port = driver.GetCOM(); port > 0) return where + " on COM" + std::to_string(port);
  return where;
}

}  // namespace

bool StopOwed(Axis& axis) { return axis.IsStopUnconfirmed(); }

bool InMotion(Axis& axis) {
  // Read in the order a start goes: a move's start flags clear only once its starts are counted,
  // and a count lasts until the poll has read the controller after it.
  return axis.IsMoving() || axis.IsMoveLoading() || axis.IsStartInProgress() || axis.ControllerMayBeMoving() ||
         StopOwed(axis);
}

std::string RefusalText(Axis& axis, const std::string& inMotionText) {
  MotorDriver* driver = axis.GetMotorDriver();
  if (driver == nullptr || !StopOwed(axis)) return inMotionText;
  return inMotionText + "\nA stop is still owed to the controller of axis " + axis.NameCopy() + " (" +
         ControllerOf(*driver) + "): it goes out again as soon as that controller answers.";
}

}  // namespace controller_change
