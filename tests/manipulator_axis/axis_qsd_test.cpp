// An axis polling a simulated QSD controller over a real pseudo-terminal.
#include <gtest/gtest.h>

#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "platform/dialog_service.h"
#include "tests/manipulator_qsd/qsd_line_fixture.h"

namespace {

// An axis whose poll the test may step itself once the poll thread is stopped: each step is one
// whole pass (status, limit switches, what follows from them), so a state that the next pass
// would leave stays in place to be looked at.
class SteppedAxis : public LinearAxis {
 public:
  void Step() { Poll(); }
};

class AxisOnQsdLine : public QsdLineTest {
 protected:
  // 400 steps per millimetre on controller 5, without limit-switch stop distances, in sync once
  // its first answers came (the driver attached last sends the axis's settings).
  template <class A = LinearAxis>
  std::unique_ptr<A> MakeLinearAxis() {
    auto axis = std::make_unique<A>();
    axis->SetName("X");
    axis->SetMotorStepsPerRev(400);
    axis->SetGear(1.0);
    axis->SetCounterSize(2147483647);
    axis->SetEncoderNumerator(1);
    axis->SetEncoderDenominator(1);
    axis->SetAcceleration(20.0, false);
    axis->SetDeceleration(20.0, false);
    axis->SetMinPosition(-100.0);
    axis->SetMaxPosition(100.0);
    axis->SetVelocity(2.0);
    axis->SetBLSDistance(0.0);
    axis->SetFLSDistance(0.0);
    axis->SetMotorDriver(MakeAxis(5).release(), MotorDriver::kQSD);
    return axis;
  }
  static bool Ready(Axis& axis) {
    return WaitUntil([&] { return axis.IsDriverInSync() && axis.GetState() == Axis::kFinished; });
  }
  platform::ScriptedDialogs dialogs_;
};

TEST_F(AxisOnQsdLine, AnAbsoluteMoveArrives) {
  auto axis = MakeLinearAxis();
  ASSERT_TRUE(Ready(*axis));
  axis->SetTargetPosition(1.5);
  ASSERT_EQ(axis->StartMove(false, true), 0);
  EXPECT_TRUE(WaitUntil([&] { return axis->GetState() == Axis::kMoving || axis->GetPosition(true) == 1.5; }));
  EXPECT_TRUE(WaitUntil([&] { return axis->GetState() == Axis::kFinished && axis->GetPosition(true) == 1.5; }));
  EXPECT_EQ(sim_->State(5).target, 600);
  EXPECT_EQ(axis->StatusText(axis->GetDriverStatus()), "Motion finished");
  EXPECT_TRUE(dialogs_.Shown().empty());
  axis->StopPolling();
}

TEST_F(AxisOnQsdLine, ALimitSwitchStopsTheMove) {
  sim_->With(5, [](qsdsim::QsdController& c) {
    c.State().hasLimits = true;
    c.State().forwardLimit = 400;  // 1 mm
  });
  auto axis = MakeLinearAxis();
  ASSERT_TRUE(Ready(*axis));
  axis->SetCalibratedFlag(true);
  axis->SetTargetPosition(3.0);
  ASSERT_EQ(axis->StartMove(false, true), 0);
  EXPECT_TRUE(WaitUntil([&] { return axis->IsHalt(); }));
  EXPECT_EQ(axis->GetDriverStatus(), 102);  // no stop distance: it stays on the switch
  EXPECT_FALSE(axis->IsCalibrated());
  EXPECT_DOUBLE_EQ(axis->GetPosition(true), 1.0);
  EXPECT_EQ(axis->StatusText(102), "On forward limit switch");
  axis->StopPolling();
}

TEST_F(AxisOnQsdLine, AVanishedLineShowsNoCommunicationAndRecovers) {
  auto axis = MakeLinearAxis();
  ASSERT_TRUE(Ready(*axis));
  sim_->Vanish();
  EXPECT_TRUE(WaitUntil([&] { return axis->GetState() == Axis::kNoCommunication; }));
  EXPECT_EQ(axis->StatusText(axis->GetDriverStatus()), "No Communication");
  EXPECT_TRUE(axis->IsReinitialisationNeeded());
  EXPECT_FALSE(axis->IsDriverInSync());
  sim_->Return();
  EXPECT_TRUE(Ready(*axis));
  EXPECT_FALSE(axis->IsReinitialisationNeeded());
  axis->SetTargetPosition(0.5);
  ASSERT_EQ(axis->StartMove(false, true), 0);
  EXPECT_TRUE(WaitUntil([&] { return axis->GetState() == Axis::kFinished && axis->GetPosition(true) == 0.5; }));
  axis->StopPolling();
}

// A start leaves the motion not known from the moment it goes until the poll has read the
// controller after it, whether the controller took it, refused it or was stopped at once; the
// state stays the poll's to set. A page's write to every controller on the line goes by it.
TEST_F(AxisOnQsdLine, AStartCountsAsMotionUntilThePollReadsTheControllerAfterIt) {
  const struct Case {
    const char* what;
    bool refused;
    bool stopped;
    bool moves;  // as the poll then reads it
  } cases[] = {
      {"taken", false, false, true},
      {"refused", true, false, false},
      {"stopped at once", false, true, false},
  };
  auto axis = MakeLinearAxis();
  ASSERT_TRUE(Ready(*axis));
  axis->SetVelocity(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_->With(5, [&](qsdsim::QsdController& q) {
      q.State().refused = c.refused ? std::set<uint8_t>{'G'} : std::set<uint8_t>{};
    });
    axis->SetTargetPosition(50.0);
    ASSERT_EQ(axis->SendMoveParameters(), 0);
    axis->StopPolling();
    EXPECT_TRUE(axis->Motion().AtRest());
    EXPECT_EQ(axis->Run(true, false, MoveAsk()) == MotorDriver::kDone, !c.refused);
    if (c.stopped) axis->Stop(false);
    EXPECT_EQ(axis->Motion().why, KnownMotion::Why::kStartUnread);
    EXPECT_FALSE(axis->IsMoving());
    const unsigned reads = axis->GetStatusReadCount();
    axis->StartPolling();
    ASSERT_TRUE(WaitUntil([&] { return axis->GetStatusReadCount() > reads; }));
    EXPECT_EQ(axis->Motion().MayRunNow(), c.moves);
    EXPECT_EQ(sim_->State(5).moving, c.moves);
    axis->Stop(false);
    ASSERT_TRUE(WaitUntil([&] { return axis->Motion().AtRest(); }));
  }
  // Only the refused start was told, with the controller's code.
  const auto shown = dialogs_.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Can't start axis X: Bad Paramerer");
  axis->StopPolling();
}

// A pause of an axis whose controller has just gone silent: the pause is owed to the controller
// until it answers (the axis meanwhile reads no communication, never paused at rest), and the first
// thing the controller hears when it answers again is that stop. (The pause went straight to the
// driver: unanswered, nothing stayed owed and the controller drove on once it answered.)
TEST_F(AxisOnQsdLine, APauseOfASilentControllerStaysOwedUntilItAnswers) {
  auto axis = MakeLinearAxis();
  axis->GetMotorDriver()->GetSerialProtocol()->SetProtocolTimeOut(1000);  // unanswered tries end sooner
  ASSERT_TRUE(Ready(*axis));
  sim_->With(5, [](qsdsim::QsdController& c) { c.State().held = true; });  // drives on until stopped
  axis->SetTargetPosition(50.0);
  ASSERT_EQ(axis->StartMove(false, true), 0);
  ASSERT_TRUE(WaitUntil([&] { return axis->GetDriverStatus() == DriverStatus::kMoving; }));
  sim_->SetSilent(5, true);
  axis->Pause();
  MotorDriver* driver = axis->GetMotorDriver();
  EXPECT_TRUE(driver->IsStopOwed(nullptr)) << "the unanswered pause is not owed";
  EXPECT_EQ(axis->GetDriverStatus(), DriverStatus::kNoCommunication);
  ASSERT_TRUE(sim_->State(5).moving);
  const size_t heard = sim_->State(5).heard.size();
  sim_->SetSilent(5, false);
  EXPECT_TRUE(WaitUntil([&] { return !driver->IsStopOwed(nullptr); }, std::chrono::seconds(60)));
  const qsdsim::QsdControllerState after = sim_->State(5);
  EXPECT_FALSE(after.moving);
  ASSERT_GT(after.heard.size(), heard);
  EXPECT_TRUE(after.heard[heard] == 'H' || after.heard[heard] == 'K') << "it heard " << after.heard[heard] << " first";
  axis->StopPolling();
}

// The controller restarts just before a limit-switch read, so that read, not a status read,
// receives the reset code. The axis still shows the reset, loses its calibration and, once the
// controller answers normally, writes its settings to it again.
TEST_F(AxisOnQsdLine, AResetAnsweredToALimitSwitchReadSetsTheControllerUpAgain) {
  auto axis = MakeLinearAxis<SteppedAxis>();
  axis->SetNormalCurrent(1.4);
  axis->SetMotionCurrent(2.6);
  axis->RequestReinitialisation();
  const qsdsim::QsdControllerState defaults;
  ASSERT_TRUE(WaitUntil([&] { return sim_->State(5).normalCurrent == 7 && sim_->State(5).motionCurrent == 13; }));
  ASSERT_TRUE(Ready(*axis));
  const qsdsim::QsdControllerState configured = sim_->State(5);
  ASSERT_NE(configured.normalCurrent, defaults.normalCurrent);
  ASSERT_NE(configured.motionCurrent, defaults.motionCurrent);
  ASSERT_NE(configured.accelWord, defaults.accelWord);
  axis->SetCalibratedFlag(true);

  // Restarts before every limit-switch read. The test takes the poll's passes itself, so the pass
  // after the one that shows the reset (which would set the controller up again) never runs
  // before the checks.
  axis->StopPolling();
  sim_->With(5, [](qsdsim::QsdController& c) { c.State().powerCycleOn = 'l'; });
  int passes = 0;
  while (!(axis->GetDriverStatus() == 3 && axis->GetState() == Axis::kLocked) && passes < 10) {
    axis->Step();
    ++passes;
  }
  ASSERT_EQ(axis->GetDriverStatus(), 3) << "after " << passes << " passes";
  EXPECT_EQ(axis->GetState(), Axis::kLocked);
  EXPECT_FALSE(axis->IsCalibrated());
  EXPECT_EQ(axis->StatusText(3), "After hardware reset");
  EXPECT_FALSE(axis->IsDriverInSync());
  EXPECT_EQ(sim_->State(5).normalCurrent, defaults.normalCurrent);

  sim_->With(5, [](qsdsim::QsdController& c) { c.State().powerCycleOn = -1; });
  axis->StartPolling();
  EXPECT_TRUE(Ready(*axis));
  const qsdsim::QsdControllerState after = sim_->State(5);
  EXPECT_EQ(after.normalCurrent, configured.normalCurrent);
  EXPECT_EQ(after.motionCurrent, configured.motionCurrent);
  EXPECT_EQ(after.accelWord, configured.accelWord);
  EXPECT_FALSE(axis->IsCalibrated());
  axis->StopPolling();
}

}  // namespace
