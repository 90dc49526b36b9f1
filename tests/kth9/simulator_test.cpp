// The simulated controller's model: heating toward the set-point at the ramp rate, the timer
// with its continuous time, interlock loss, fans while cooling, and the EEPROM copy.
#include <gtest/gtest.h>

#include "sim/kth9/kth9_controller.h"

namespace {

using kth9sim::Bytes;
using kth9sim::ControllerState;

TEST(Kth9ControllerModel, HeatsTimesOutCoolsAndKeepsEEPROM) {
  kth9sim::Kth9Controller controller;
  controller.Handle(17, {0, 0, 0x03, 0xE8});  // 100.0 °C
  controller.Handle(23, {0x00, 0x64, 1, 0x00, 0x64, 0});  // zone 1: 10.0 °C per second
  controller.Handle(18, {0, 0, 0, 2});  // zone 1: 2 minutes; zone 2: none
  controller.Handle(22, {0, 0, 0, 1});  // then 1 minute of continued heating
  controller.Handle(20, {0x01, 0xF4, 0x01, 0xF4});  // fans from 50 °C
  controller.Handle(25, {0, 0, 0, 0});
  controller.Handle(16, {0, 0, 0, 1});

  controller.Advance(5.0);
  EXPECT_NEAR(controller.State().zones[0].temperature, 72.0, 1e-9);
  controller.Advance(10.0);
  EXPECT_NEAR(controller.State().zones[0].temperature, 100.0, 1e-9);  // no overshoot
  EXPECT_FALSE(controller.State().zones[0].fans);

  controller.Advance(110.0);  // past the 2 minutes: continued heating
  ControllerState s = controller.State();
  EXPECT_TRUE(s.zones[0].regulatorOn);
  EXPECT_TRUE(s.zones[0].continueHeating);
  EXPECT_EQ(controller.Handle(50, {0, 0, 0, 0}), (Bytes{0, 0, 0, 2, 0, 0, 0, 2}));
  controller.Advance(61.0);
  s = controller.State();
  EXPECT_FALSE(s.zones[0].regulatorOn);
  EXPECT_FALSE(s.zones[0].continueHeating);
  controller.Advance(1.0);
  EXPECT_TRUE(controller.State().zones[0].fans);  // hot and off: the fans run

  controller.Handle(16, {1, 0, 0, 1});
  controller.With([](ControllerState& state) { state.zones[1].interlock = false; });
  controller.Advance(1.0);
  EXPECT_FALSE(controller.State().zones[1].regulatorOn);

  controller.Handle(17, {0, 0, 0x07, 0xD0});
  controller.Handle(26, {0, 0, 0, 0});  // back to what was saved
  EXPECT_EQ(controller.State().zones[0].setPointTenths, 1000);
  EXPECT_EQ(controller.MalformedRequests(), 0u);
  EXPECT_TRUE(controller.Handle(17, {0, 0}).empty());
  EXPECT_TRUE(controller.Handle(99, {0, 0, 0, 0}).empty());
  EXPECT_EQ(controller.MalformedRequests(), 2u);
}

}  // namespace
