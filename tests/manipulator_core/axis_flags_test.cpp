/*
 * Checks the flags an axis derives from its driver's moving indicator, its own state and the
 * driver's flag word, and how some of them spread to connected axes. Many cases work on a bare
 * axis; a FakeMotorDriver is attached where the driver kind matters or settings have to arrive
 * somewhere. Steps within a case build on each other, since several flags depend on what was set
 * before.
 */
#include <gtest/gtest.h>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "fake_motor_driver.h"

namespace {

TEST(AxisFlags, MotionEndIsMarkedWhenTheIndicatorFallsOutsideBacklashPending) {
  Axis axis;
  axis.SetDriverMoving(1);
  EXPECT_TRUE(axis.HasStartedMoving());
  EXPECT_FALSE(axis.IsMotionEnded());
  axis.SetDriverMoving(0);
  EXPECT_TRUE(axis.IsMotionEnded());
  // The end mark belongs to the change from 1 to 0: a second 0 in a row clears it again.
  axis.SetDriverMoving(0);
  EXPECT_FALSE(axis.IsMotionEnded());
  axis.SetDriverMoving(1);
  axis.SetState(Axis::kBacklashPending);
  // The same fall from 1 to 0 leaves no mark here, because the axis is in kBacklashPending.
  axis.SetDriverMoving(0);
  EXPECT_FALSE(axis.IsMotionEnded());
  axis.SetDriverMoving(1);
  axis.SetDriverMoving(-1);
  EXPECT_FALSE(axis.IsMotionEnded());
  EXPECT_FALSE(axis.HasStartedMoving());
}

TEST(AxisFlags, AStateChangeEndsTheDeceleration) {
  Axis axis;
  axis.SetDecelerating(true);
  EXPECT_TRUE(axis.IsDecelerating());
  // A new axis is in kNoCommunication, so kStopped is a real change of state, and that change
  // drops the flag.
  axis.SetState(Axis::kStopped);
  EXPECT_FALSE(axis.IsDecelerating());
  EXPECT_FALSE(axis.IsMoving());
  for (int s : {Axis::kMoving, Axis::kBacklashMoving, Axis::kBacklashPending}) {
    axis.SetState(s);
    EXPECT_TRUE(axis.IsMoving());
  }
}

// In motion includes a backlash move waiting for its turn; moving now does not.
TEST(AxisFlags, InMotionAndMovingNowByState) {
  struct Case {
    int state;
    bool inMotion, movingNow;
  } cases[] = {{Axis::kMoving, true, true},          {Axis::kFinished, false, false},
               {Axis::kBacklashMoving, true, true},  {Axis::kBacklashPending, true, false},
               {Axis::kStopped, false, false},       {Axis::kError, false, false},
               {Axis::kNoCommunication, false, false}, {Axis::kLocked, false, false}};
  Axis axis;
  for (const Case& c : cases) {
    axis.SetState(c.state);
    EXPECT_EQ(axis.IsMoving(), c.inMotion) << c.state;
    // The static functions must give the same answer for a bare state number as the axis gives for
    // its own state.
    EXPECT_EQ(Axis::IsMovingState(c.state), c.inMotion) << c.state;
    EXPECT_EQ(axis.IsMovingNow(), c.movingNow) << c.state;
    EXPECT_EQ(Axis::IsMovingNowState(c.state), c.movingNow) << c.state;
  }
}

TEST(AxisFlags, ServoFlagWordTellsTheCalibration) {
  LinearAxis stepper;
  stepper.SetDriverFlags(4);
  EXPECT_FALSE(stepper.IsCalibrated());
  LinearAxis servo;
  servo.SetMotorDriver(new FakeMotorDriver, MotorDriver::kServo);
  // The bit of value 4 carries the calibration, but only with a servo driver: 5 (4 | 1) reads as
  // calibrated and 1 alone does not, while the stepper above ignores its 4.
  servo.SetDriverFlags(4 | 1);
  EXPECT_TRUE(servo.IsCalibrated());
  EXPECT_EQ(servo.GetDriverFlags(), 5);
  servo.SetDriverFlags(1);
  EXPECT_FALSE(servo.IsCalibrated());
}

TEST(AxisFlags, BranchFlagsReachTheDependants) {
  Axis master;
  Axis dependant;
  Axis grandDependant;
  master.ConnectObject(&dependant);
  dependant.ConnectObject(&grandDependant);
  for (Axis* a : {&master, &dependant, &grandDependant}) a->SetStartDependentsAfterMove(true);
  // Clearing on the master goes down the whole chain, two levels deep.
  master.ClearStartDependentsAfterMove();
  for (Axis* a : {&master, &dependant, &grandDependant}) EXPECT_FALSE(a->IsStartDependentsAfterMove());

  for (Axis* a : {&master, &dependant, &grandDependant}) a->SetState(Axis::kFinished);
  master.SetBacklashReleased(false, true);
  EXPECT_FALSE(grandDependant.IsBacklashReleased());
  dependant.SetBacklashPlanned(true);  // holds the permission back from its own dependants
  master.SetBacklashReleased(true, true);
  EXPECT_TRUE(dependant.IsBacklashReleased());
  EXPECT_FALSE(grandDependant.IsBacklashReleased());
  master.SetState(Axis::kMoving);
  // With the master in kMoving the call changes the master's own flag only; the dependant keeps
  // the true it got while the master was finished.
  master.SetBacklashReleased(false, true);
  EXPECT_FALSE(master.IsBacklashReleased());
  EXPECT_TRUE(dependant.IsBacklashReleased());
}

TEST(AxisFlags, ReinitialisationRequestIsTakenOnce) {
  Axis axis;
  EXPECT_FALSE(axis.TakeReinitialisationRequest());
  axis.RequestReinitialisation();
  // Asking leaves the request in place; taking it, as the next line does, clears it.
  EXPECT_TRUE(axis.IsReinitialisationRequested());
  EXPECT_TRUE(axis.TakeReinitialisationRequest());
  EXPECT_FALSE(axis.TakeReinitialisationRequest());
}

TEST(AxisFlags, SendConfigurationTellsTheDriverAndWritesItsParameters) {
  LinearAxis axis;
  // Without a driver there is nothing to configure, and the answer is -1.
  EXPECT_EQ(axis.SendConfiguration(), -1);
  auto* driver = new FakeMotorDriver;
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  axis.StopPolling();  // SetMotorDriver started the poll, which would write the settings from its own thread
  axis.SetDirectionSettings(5);
  // Puts a value into the driver that differs from the axis's 1, so reading 1 afterwards proves
  // that SendConfiguration wrote it.
  driver->SetUnitsPerRevolution(99);
  EXPECT_EQ(axis.SendConfiguration(), 0);
  EXPECT_EQ(driver->GetUnitsPerRevolution(), 1);
  EXPECT_EQ(driver->directionSettings, 5);
  EXPECT_EQ(axis.ReadServoValue(), -1);
}

}  // namespace
