#include "drivers/manipulator/core/motors/owed_stops.h"

#include <map>
#include <mutex>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"

namespace {

// A stop left behind: plain (else decelerating), and the controller it is owed to.
struct LeftStop {
  bool plain = false;
  OwedStops::Controller controller;
};

std::mutex g_lock;
std::map<std::string, LeftStop> g_left;  // by controller

// The controller a driver talks to, by its whole address; empty for a driver that names no line
// (neither a port nor a network address), whose controller cannot be told from another's.
std::string ControllerOf(MotorDriver& driver) {
  const int com = driver.GetCOM();
  const std::string ip = driver.GetIPAddress();
  if (com == MotorDriver::kNotSupported && (ip.empty() || ip == "0.0.0.0")) return {};
  return driver.TypeName() + '|' + std::to_string(com) + '|' + ip + '|' + std::to_string(driver.GetAddress()) +
         '|' + std::to_string(driver.GetGroup());
}

}  // namespace

namespace OwedStops {

void LeaveBehind(MotorDriver& driver) {
  bool plain = false;
  if (!driver.IsStopOwed(&plain)) return;
  const std::string controller = ControllerOf(driver);
  if (controller.empty()) return;
  const Controller described = Describe(driver);
  std::lock_guard<std::mutex> hold(g_lock);
  LeftStop& left = g_left[controller];
  left.plain = left.plain || plain;  // a plain stop outranks a decelerating one
  left.controller = described;
}

void TakeOver(MotorDriver& driver) {
  const std::string controller = ControllerOf(driver);
  if (controller.empty()) return;
  bool plain = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_left.find(controller);
    if (it == g_left.end()) return;
    plain = it->second.plain;
    g_left.erase(it);
  }
  driver.OweStop(plain);
}

Controller Describe(MotorDriver& driver) {
  Controller c;
  if (Axis* axis = driver.GetAxis()) c.axis = axis->NameCopy();
  c.type = driver.GetTypeNumber();
  c.port = driver.GetCOM();
  c.ip = driver.GetIPAddress();
  c.address = driver.GetAddress();
  c.group = driver.GetGroup();
  c.network = driver.IsEthernetPLC();
  return c;
}

std::optional<Controller> OwedBy(MotorDriver& driver) {
  bool plain = false;
  if (!driver.IsStopOwed(&plain) || ControllerOf(driver).empty()) return std::nullopt;
  return Describe(driver);
}

std::vector<Controller> Left() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<Controller> left;
  for (const auto& [key, stop] : g_left) left.push_back(stop.controller);
  return left;
}

}  // namespace OwedStops
