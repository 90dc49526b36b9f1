/*
 * Sends a new address or group by broadcast, then points the driver back at one controller and
 * lets a version query there decide the result.
 */
#include "drivers/manipulator/ui/controllers/controller_broadcast.h"

#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/motors/motor_values.h"

namespace controller_broadcast {

namespace {

int AnswersThere(MotorDriver& driver) {
  int version = 0;
  return driver.GetVersion(&version);
}

}  // namespace

int SendAddress(MotorDriver& driver, int address, int group) {
  driver.SetAddress(motor::kBroadcastAddress);
  driver.SetGroup(motor::kBroadcastGroup);
  driver.ClearError();
  int result = driver.WriteDeviceAddress(address);
  driver.SetAddress(address);
  driver.SetGroup(group);
  // Silence is the usual outcome of a broadcast, so kNoAnswer goes on to the query as well;
  // another error is returned without asking.
  if (result == MotorDriver::kDone || result == MotorDriver::kNoAnswer) result = AnswersThere(driver);
  return result;
}

int SendGroup(MotorDriver& driver, int group) {
  driver.SetGroup(motor::kBroadcastGroup);
  driver.ClearError();
  int result = driver.WriteDeviceGroup(group);
  driver.SetGroup(group);
  if (result == MotorDriver::kDone) result = AnswersThere(driver);
  return result;
}

}  // namespace controller_broadcast
