#include "drivers/manipulator/host/stop_at_end.h"

#include <thread>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/motor_driver.h"

namespace {

// Rest is what the controller last said, not the target: a silent controller never confirms, and
// a start or stop no reading has come back from leaves the motion not known.
bool AtRest(Axis& axis) {
  return !axis.Motion().OwnMoveLeft() && axis.GetState() != Axis::kNoCommunication &&
         axis.GetDriverStatus() != DriverStatus::kNoCommunication;
}

std::vector<std::string> NotAtRest(Manipulator& manipulator) {
  std::vector<std::string> names;
  const int n = manipulator.AxisCount();
  for (int i = 0; i < n; ++i)
    if (Axis* axis = manipulator.GetAxis(i); axis != nullptr && !AtRest(*axis)) names.emplace_back(axis->GetName());
  return names;
}

}  // namespace

void EndRetries(Manipulator& manipulator) {
  const int n = manipulator.AxisCount();
  for (int i = 0; i < n; ++i)
    if (Axis* axis = manipulator.GetAxis(i))
      if (MotorDriver* driver = axis->GetMotorDriver()) driver->EndRetries();
}

std::vector<std::string> StopAndWaitForRest(Manipulator& manipulator, std::chrono::milliseconds limit) {
  // One bound for the stop's first tries (which wait their turns on a shared line) and the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  manipulator.StopAll(false);
  std::vector<std::string> moving = NotAtRest(manipulator);
  while (!moving.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    moving = NotAtRest(manipulator);
  }
  return moving;
}
