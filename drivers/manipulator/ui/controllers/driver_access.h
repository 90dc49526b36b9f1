#pragma once
// A controller page's only way to its driver and axis. They are handed to an action only inside
// one held use of the page's gate, so a driver that goes on another thread (a host loading a
// configuration) waits for the action under way, and no action begins after it. An action acts
// and returns: it never waits for a person (the driver's end would wait as long), so a handler
// asks first (boxes, input), then acts, then reports.
#include <utility>

#include "drivers/manipulator/ui/controllers/driver_use_gate.h"

class Axis;
class MotorDriver;

class DriverAccess {
 public:
  // GUI thread: the driver and the axis the actions get from now on (either may be null).
  void Attach(MotorDriver* driver, Axis* axis) {
    const auto use = gate_.Begin();
    driver_ = driver;
    axis_ = axis;
  }
  // The driver is going away: waits for the action under way, and no action runs after it. The
  // caller holds no lock that the action may wait for (the axis's lock, SectionCritical): the
  // configuration loader, which replaces drivers under both, deletes the ones it replaced only
  // after leaving them (Manipulator::LoadConfiguration), so an action may take either.
  void Detach() { gate_.Detach(); }

  // act(driver, axis), either of them null, unless detached.
  template <typename Act>
  bool WithAttached(Act&& act) {
    const auto use = gate_.Begin();
    if (!use) return false;
    std::forward<Act>(act)(driver_, axis_);
    return true;
  }
  // act(driver, axis) with both.
  template <typename Act>
  bool WithDriver(Act&& act) {
    const auto use = gate_.Begin();
    if (!use || driver_ == nullptr || axis_ == nullptr) return false;
    std::forward<Act>(act)(*driver_, *axis_);
    return true;
  }
  // act(axis, driver) with an axis, whether or not there is a driver.
  template <typename Act>
  bool WithAxis(Act&& act) {
    const auto use = gate_.Begin();
    if (!use || axis_ == nullptr) return false;
    std::forward<Act>(act)(*axis_, driver_);
    return true;
  }

  // Whether an action would get this driver and axis now.
  bool IsAttachedTo(const MotorDriver* driver, const Axis* axis) {
    const auto use = gate_.Begin();
    return use && driver_ == driver && axis_ == axis;
  }

 private:
  DriverUseGate gate_;
  MotorDriver* driver_ = nullptr;
  Axis* axis_ = nullptr;
};
