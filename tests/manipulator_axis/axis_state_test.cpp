// The poll's state machine on a simulated controller: status codes to states and texts, lost and
// regained communication, resets, range errors and limit switches.
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "tests/manipulator_axis/axis_rig.h"

namespace {

// One row of the table below: the code the simulated driver is made to answer, the state the poll
// must derive from it, and the text the axis must give for that code.
struct StatusCase {
  int code;
  int state;
  const char* text;
};

// Each code stays forced until the next row replaces it, so the axis passes through the whole
// table without being rebuilt. The last row shows that a code with no entry of its own still reads
// as finished.
TEST(AxisPoll, StatusCodesMapToStatesAndTexts) {
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  const StatusCase cases[] = {
      {0, Axis::kMoving, "Moving..."},
      {1, Axis::kFinished, "Motion finished"},
      {2, Axis::kError, "Error"},
      {5, Axis::kFinished, "Motion break - protection"},
      {3, Axis::kLocked, "After hardware reset"},
      {66, Axis::kFinished, "Backward limit switch reached"},
      {4, Axis::kNoCommunication, "No Communication"},
      {6, Axis::kError, "Error outside range"},
      {70, Axis::kFinished, "Forward limit switch reached"},
      {72, Axis::kStopped, "Stop"},
      {98, Axis::kFinished, "On backward limit switch"},
      {75, Axis::kStopped, "Stop"},
      {102, Axis::kFinished, "On forward limit switch"},
      {160, Axis::kError, "Hardware Error"},
      {161, Axis::kError, "BLS wrong limit switch"},
      {162, Axis::kError, "FLS wrong limit switch"},
      {163, Axis::kError, "Both limit switch visible"},
      {174, Axis::kError, "Mechanical problem !"},
      {175, Axis::kLocked, "Chip Select (locked)"},
      {999, Axis::kFinished, "Uknown"},
  };
  for (const StatusCase& c : cases) {
    // The read itself succeeds here, as Force defaults to kDone, so code 4 leads to no
    // communication by its value alone.
    rig.driver->Force(c.code);
    // Code and state are awaited together because neighbouring rows can share a state: 1 and 5
    // both give kFinished, for example, and checking the state alone could pass on a stale one.
    EXPECT_TRUE(WaitUntil([&] { return rig.axis->GetDriverStatus() == c.code && rig.axis->GetState() == c.state; }))
        << "code " << c.code << " state " << rig.axis->GetState();
    EXPECT_EQ(rig.axis->StatusText(c.code), c.text) << c.code;
  }
}

TEST(AxisPoll, NewAxisHasNoCommunicationUntilItsControllerAnswers) {
  LinearAxis axis;
  EXPECT_EQ(axis.GetState(), Axis::kNoCommunication);
  auto* driver = new SimMotorDriver;
  // Forced before the driver is attached, so even the first poll gets no answer. Otherwise it
  // could read the simulator's initial status 1 and bring the axis into sync.
  driver->Force(4, MotorDriver::kNoAnswer);
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  // Several unanswered reads must have passed, so the check below sees a state the poll kept and
  // not just the initial one.
  EXPECT_TRUE(WaitUntil([&] { return driver->reads > 5; }));
  EXPECT_EQ(axis.GetState(), Axis::kNoCommunication);
  EXPECT_TRUE(axis.IsReinitialisationNeeded());
  // This also sets the read result back to kDone, so the axis now gets answers carrying the
  // motion's own status.
  driver->Force(-2);
  EXPECT_TRUE(WaitUntil([&] { return axis.GetState() == Axis::kFinished && axis.IsDriverInSync(); }));
  EXPECT_EQ(driver->Count("WriteParameters"), 1);
}

TEST(AxisPoll, AResetCostsTheCalibrationAndParametersAreSentOnce) {
  // 5.0 mm at 1000 steps per millimetre places the counter at 5000, the value expected back at the
  // end.
  AxisRig rig(5.0);
  ASSERT_TRUE(rig.Ready());
  // Coming into sync has already written the settings, so the reset is measured against this
  // count.
  const int sentBefore = rig.driver->Count("WriteParameters");
  rig.axis->SetCalibratedFlag(true);
  rig.driver->Force(3);
  ASSERT_TRUE(WaitUntil([&] { return rig.axis->GetState() == Axis::kLocked && !rig.axis->IsDriverInSync(); }));
  EXPECT_FALSE(rig.axis->IsCalibrated());
  rig.driver->Force(1);
  ASSERT_TRUE(WaitUntil([&] { return rig.axis->IsDriverInSync() && rig.axis->GetState() == Axis::kFinished; }));
  const int reads = rig.driver->reads;
  // Twenty more reads give the poll time to repeat the write if it wrongly would.
  ASSERT_TRUE(WaitUntil([&] { return rig.driver->reads > reads + 20; }));
  EXPECT_EQ(rig.driver->Count("WriteParameters"), sentBefore + 1);
  // The counters were re-synchronised into the range at 5 mm.
  EXPECT_EQ(rig.driver->Values("SetMotorPosition").back(), 5000);
}

// The controller goes on reporting 1 throughout; the 6 is put in its place by the axis because of
// the flag.
TEST(AxisPoll, RangeErrorTurnsAFinishIntoAnError) {
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  rig.axis->SetErrorOutsideRangeFlag(true);
  EXPECT_TRUE(WaitUntil([&] { return rig.axis->GetState() == Axis::kError && rig.axis->GetDriverStatus() == 6; }));
  EXPECT_EQ(rig.axis->StatusText(rig.axis->GetDriverStatus()), "Error outside range");
}

TEST(AxisPoll, AMoveEndingOnALimitSwitchHaltsAndDecalibrates) {
  // Declared before the rig, so it is destroyed after it and still there while polling stops.
  platform::ScriptedDialogs dialogs;
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  rig.axis->SetCalibratedFlag(true);
  // The move takes six status reads by default. Towards 3000 steps the counter advances 500 per
  // read, and the sixth read lands on the target and reports 70.
  rig.driver->EndWith(70);
  rig.axis->SetTargetPosition(3.0);
  ASSERT_EQ(rig.axis->StartMove(false, true), 0);
  // The halt is awaited, not the state, since the axis was already kFinished before the move.
  EXPECT_TRUE(WaitUntil([&] { return rig.axis->IsHalt(); }));
  EXPECT_FALSE(rig.axis->IsCalibrated());
  EXPECT_EQ(rig.axis->GetState(), Axis::kFinished);
  EXPECT_EQ(rig.axis->StatusText(70), "Forward limit switch reached");
  EXPECT_TRUE(dialogs.Shown().empty());
}

// A calibration run's own moves end as the run decides: their stop neither completes the move nor
// sets the counters into range. A move made beside the run while it shows its result (its
// in-progress flag still set, its own moves over) ends as every move does.
TEST(AxisPoll, OnlyTheCalibrationRunsOwnMovesAreLeftToIt) {
  const struct {
    const char* name;
    bool runDrives;  // the run drives the axis when the move starts
    bool endsAsAnyMove;
  } cases[] = {{"a move beside the run's open result", false, true}, {"the run's own move", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AxisRig rig;
    ASSERT_TRUE(rig.Ready());
    // So many reads that the move can't finish by itself; only the stop below ends it.
    rig.driver->SetDuration(1000000);
    rig.axis->SetCalibrationInProgress(true);
    rig.axis->SetCalibrationDriving(c.runDrives);
    rig.axis->SetMoveCompleted(false);  // as a group run marks the axes it moves
    rig.axis->SetTargetPosition(3.0);
    ASSERT_EQ(rig.axis->StartMove(false, true), 0);
    ASSERT_TRUE(WaitUntil([&] { return rig.axis->GetState() == Axis::kMoving; }));
    // Cleared while the axis still moves, so both cases look alike when the stop is read. The
    // outcome must therefore depend on who was driving when the move started.
    rig.axis->SetCalibrationDriving(false);  // the run's moves are over: it shows its result
    // Counted only now, as coming into sync or starting may already have set the counter.
    const int rezeroes = rig.driver->Count("SetMotorPosition");
    rig.axis->Stop(false);
    ASSERT_TRUE(WaitUntil([&] { return rig.axis->GetState() == Axis::kStopped; }));
    const int reads = rig.driver->reads;
    ASSERT_TRUE(WaitUntil([&] { return rig.driver->reads >= reads + 2; }));  // that poll step is over
    EXPECT_EQ(rig.axis->IsMoveCompleted(), c.endsAsAnyMove);
    EXPECT_EQ(rig.driver->Count("SetMotorPosition") > rezeroes, c.endsAsAnyMove);
  }
}

TEST(AxisPoll, ErrorNumberGoesIntoTheErrorText) {
  class NumberedDriver : public SimMotorDriver {
   public:
    int ReadServoStatus() override { return 7; }
  };
  LinearAxis axis;
  auto* driver = new NumberedDriver;
  driver->Force(2);
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  EXPECT_TRUE(WaitUntil([&] { return axis.GetState() == Axis::kError; }));
  // Awaited separately from the state, so the number may reach the text a little later.
  EXPECT_TRUE(WaitUntil([&] { return axis.StatusText(2) == "Error - 7"; }));
}

}  // namespace

namespace {

TEST(AxisCurrent, MagneticSilenceKeepsAndGivesBackTheNormalCurrent) {
  class CurrentDriver : public SimMotorDriver {
   public:
    int GetNormalCurrent(double* amperes) override {
      *amperes = current;
      return kDone;
    }
    int SetNormalCurrent(double amperes) override {
      current = amperes;
      return kDone;
    }
    double current = 1.4;
  };
  LinearAxis axis;
  // Without a driver there is no current to keep, so the call is refused and the flag stays off.
  EXPECT_EQ(axis.SetMagneticSilence(true), MotorDriver::kWrongState);
  EXPECT_FALSE(axis.IsMagneticSilence());
  auto* driver = new CurrentDriver;
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  EXPECT_EQ(axis.SetMagneticSilence(true), 0);
  EXPECT_TRUE(axis.IsMagneticSilence());
  EXPECT_EQ(driver->current, 0.0);
  // Keeping the current again here would store the 0.0 just set and lose the 1.4.
  EXPECT_EQ(axis.SetMagneticSilence(true), 0);  // twice: the current kept the first time stays
  EXPECT_EQ(axis.SetMagneticSilence(false), 0);
  EXPECT_EQ(driver->current, 1.4);
  driver->current = 0.7;
  EXPECT_EQ(axis.SetMagneticSilence(false), 0);  // never silenced since: its current stays
  EXPECT_EQ(driver->current, 0.7);
  axis.SetMagneticSilence(true);
  // With the kept current overwritten by zero, ending the silence sets 0.1 rather than 0.0, so the
  // motor isn't left without current.
  axis.SetSavedNormalCurrent(0.0);
  axis.SetMagneticSilence(false);
  EXPECT_EQ(driver->current, 0.1);
  EXPECT_FALSE(axis.IsMagneticSilence());
}

}  // namespace
