#include "drivers/manipulator/core/motors/owed_stops.h"

#include <map>
#include <mutex>
#include <string>

#include "drivers/manipulator/core/motors/motor_driver.h"

namespace {

std::mutex g_lock;
std::map<std::string, bool> g_left;  // controller -> a plain stop owed (else a decelerating one)

// The controller a driver talks to; empty for a driver that names no line (neither a port nor a
// network address), whose controller cannot be told from another's.
std::string ControllerOf(MotorDriver& driver) {
  const int com = driver.GetCOM();
  const std::string ip = driver.GetIPAddress();
  if (com == MotorDriver::kNotSupported && (ip.empty() || ip == "0.0.0.0")) return {};
  return driver.TypeName() + '|' + std::to_string(com) + '|' + ip + '|' + std::to_string(driver.GetAddress());
}

}  // namespace

namespace OwedStops {

void LeaveBehind(MotorDriver& driver) {
  bool plain = false;
  if (!driver.IsStopOwed(&plain)) return;
  const std::string controller = ControllerOf(driver);
  if (controller.empty()) return;
  std::lock_guard<std::mutex> hold(g_lock);
  bool& left = g_left[controller];
  left = left || plain;  // a plain stop outranks a decelerating one
}

void TakeOver(MotorDriver& driver) {
  const std::string controller = ControllerOf(driver);
  if (controller.empty()) return;
  bool plain = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_left.find(controller);
    if (it == g_left.end()) return;
    plain = it->second;
    g_left.erase(it);
  }
  driver.OweStop(plain);
}

}  // namespace OwedStops
