#pragma once
// An axis on a simulated controller: 1000 steps per millimetre, polled by its own thread.
#include <gtest/gtest.h>

#include <memory>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "tests/manipulator_axis/sim_motor_driver.h"

struct AxisRig {
  explicit AxisRig(double position = 0.0, const char* name = "X") : axis(std::make_unique<LinearAxis>()) {
    axis->SetName(name);
    axis->SetMotorStepsPerRev(1000);
    axis->SetGear(1.0);
    axis->SetMinPosition(-1000.0);
    axis->SetMaxPosition(1000.0);
    driver = new SimMotorDriver;
    driver->Place(static_cast<int>(position * 1000));
    axis->RequestReinitialisation();
    axis->SetMotorDriver(driver, MotorDriver::kQSD);
  }
  // The first answers came and the controller is in sync.
  bool Ready() {
    return WaitUntil([this] { return axis->IsDriverInSync() && axis->GetState() == Axis::kFinished; });
  }
  bool Settled(double position) {
    return WaitUntil([&] {
      return axis->GetState() == Axis::kFinished && std::abs(axis->GetPosition(true) - position) < 1e-9;
    });
  }

  // Axes are deleted only while the threads of their branch are stopped, as the manipulator does.
  ~AxisRig() { axis->StopPolling(); }

  std::unique_ptr<LinearAxis> axis;
  SimMotorDriver* driver;  // owned by the axis
};
