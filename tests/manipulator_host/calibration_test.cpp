// The calibration runner and the stepper strategy on the platform's fake clock: the driver moves
// at once and tells the axis its status itself, so every wait of the run ends by what the run did
// or by its timer, never by how threads were scheduled, and no wait costs real seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <functional>
#include <mutex>
#include <thread>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/calibration/calibration.h"
#include "host_fixture.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"

namespace {

// A stepper with a backward limit switch at a fixed place whose moves end as they start: a move
// backward past the switch stops on it (98) or, with a switch distance, backs off by it (66).
class InstantDriver : public MotorDriver {
 public:
  static constexpr int kSwitch = -2000;  // physical steps

  int Start() override {
    std::lock_guard<std::mutex> lk(m_);
    ++starts_;
    const int from = phys_;
    const int to = target_ + offset_;
    const bool slowSearch = to < from && to <= kSwitch && locked_ != 'B' && bls_ == 0;
    if (slowSearch && holdSlowSearch_.exchange(false)) {
      if (onHold) onHold();  // the move and its status come with FinishHeldMove
      return kDone;
    }
    if (to < from && to <= kSwitch && locked_ != 'B') {
      phys_ = bls_ > 0 ? kSwitch + bls_ : kSwitch;
      Tell(bls_ > 0 ? 66 : 98);
    } else {
      phys_ = to + (to > from ? endShort_.load() * -1 : 0);
      Tell(1);
    }

    return kDone;
  }
  int StartContinuous() override { return Start(); }
  void Calibrate(int) override {}
  int Stop(bool) override {
    ++stops_;
    return kDone;
  }
  int ReadStatus(int* status, int* position, int* encoder) override {
    {
      std::unique_lock<std::mutex> hold(holdMutex_);
      if (holdReads_) ++heldReads_;
      released_.wait(hold, [this] { return !holdReads_; });
    }
    std::lock_guard<std::mutex> lk(m_);
    *status = status_;
    *position = *encoder = phys_ - offset_;
    return kDone;
  }
  int SetSteps(int target) override {
    std::lock_guard<std::mutex> lk(m_);
    target_ = target;
    return kDone;
  }
  int GetSteps(int* target) override {
    *target = target_;
    return kDone;
  }
  int SetSpeed(int) override { return kDone; }
  int SetMotorPosition(int steps) override {
    std::lock_guard<std::mutex> lk(m_);
    offset_ = phys_ - steps;
    Tell(status_);
    return kDone;
  }
  int SetEncoderPosition(int) override { return kDone; }
  int SetDistanceBLS(int steps) override {
    bls_ = steps;
    return kDone;
  }
  int GetDistanceBLS(int* steps) override {
    *steps = bls_;
    return kDone;
  }
  int ReadLockedLS(int* letter, bool) override {
    *letter = letter_;
    return kDone;
  }
  int EnableLimitSwitches() override { return kDone; }
  int ClearError() override { return clearResult_; }
  int DisableLimitSwitches() override { return kDone; }
  int LockLS(int letter) override {
    locked_ = letter;
    return kDone;
  }
  int UnLockLS(int) override {
    locked_ = 'N';
    return kDone;
  }
  AnsiString TypeName() override { return "Instant"; }

  int Physical() {
    std::lock_guard<std::mutex> lk(m_);
    return phys_;
  }
  // The held slow search reaches the switch and the controller says so (twice, as two polls).
  void FinishHeldMove() {
    std::lock_guard<std::mutex> lk(m_);
    phys_ = kSwitch;
    Tell(98);
    Tell(98);
  }
  void Place(int phys, int status) {
    std::lock_guard<std::mutex> lk(m_);
    phys_ = phys;
    Tell(status);
  }
  std::atomic<int> letter_{'N'};
  std::atomic<int> starts_{0}, stops_{0};
  std::atomic<int> clearResult_{kDone};
  // The next slow search (the approach onto the switch) neither moves nor tells until
  // FinishHeldMove; onHold runs when it is asked.
  std::atomic<bool> holdSlowSearch_{false};
  std::function<void()> onHold;
  // Moves forward end this many steps short of their target, as a motor positioned by its encoder
  // may within its window.
  std::atomic<int> endShort_{0};
  // Reads of the status wait (an axis poll that has not read its controller yet) until released.
  void HoldReads(bool on) {
    {
      std::lock_guard<std::mutex> lk(holdMutex_);
      holdReads_ = on;
    }
    released_.notify_all();
  }

 private:
  // The axis learns status and position at once, as its poll would.
  void Tell(int status) {
    status_ = status;
    if (Axis* axis = GetAxis()) {
      axis->SetDriverStatus(status);
      axis->SetPosition(axis->StepsToUnits(phys_ - offset_));
    }
  }
  std::mutex m_;
  std::mutex holdMutex_;
  std::condition_variable released_;

 public:
  std::atomic<int> heldReads_{0};

 private:
  bool holdReads_ = false;
  int phys_ = 0, offset_ = 0, target_ = 0, status_ = 1;
  std::atomic<int> bls_{0}, locked_{'N'};
};

class CalibrationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("c.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Z\n");
    driver_ = new InstantDriver();
    axis_.SetName("Z");
    axis_.SetMotorDriver(driver_, 0);
    axis_.StopPolling();  // the driver tells the axis itself
    axis_.SetConfigPath(path_);
    axis_.SetMotorStepsPerRev(400);
    axis_.SetUnitsPerRevolution(1.0);
    axis_.SetGear(1.0);
    axis_.SetEnableControlRange(false);
    axis_.SetCalibrationVelocity(1.0);
    axis_.SetVelocityCalibDrive(0.5);
    axis_.SetBLSCalibration(1);          // 400 steps off the switch after the search
    axis_.SetDistanceFromRefPointValue(0.5);  // 200 steps
    axis_.SetVelocity(0.25);
    axis_.SetState(Axis::kFinished);
    start_ = clock_.NowMs();
  }
  void TearDown() override { Runner()->StopAndWait(); }
  Calibration* Runner() { return driver_->GetCalibration(); }
  void RunToEnd(int request) {
    Runner()->Start(request);
    Runner()->WaitFor(1);
  }
  std::string File() { return ReadAll(path_); }
  // Starts a standard stepper run and waits until its slow search is held short of the switch,
  // the run's clock standing still from there.
  bool StartHeldInTheSlowSearch() {
    driver_->onHold = [this] {
      clock_.SetAutoAdvance(false);
      held_ = true;
    };
    driver_->holdSlowSearch_ = true;
    Runner()->Start(Calibration::kStepperStandard);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!held_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return held_;
  }

  platform::FakeClock clock_;
  platform::ScopedClock scoped_{clock_};
  platform::ScriptedDialogs dialogs_;
  HostTempDir dir_;
  std::string path_;
  LinearAxis axis_;
  InstantDriver* driver_ = nullptr;
  uint64_t start_ = 0;
  std::atomic<bool> held_{false};
};

TEST_F(CalibrationRun, FindsTheSwitchAndTakesItsZeroAtTheDistance) {
  RunToEnd(Calibration::kStepperStandard);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_NE(File().find("Calibrated=1"), std::string::npos);
  EXPECT_EQ(driver_->Physical(), InstantDriver::kSwitch + 200);
  EXPECT_DOUBLE_EQ(axis_.GetPosition(true), 0.0);
  EXPECT_DOUBLE_EQ(axis_.GetVelocity(), 0.25);  // restored
  EXPECT_EQ(Runner()->GetMode(), 1);
  // Moves that ended before they were seen moving cost their 800-tick waits, on the fake clock.
  EXPECT_GE(clock_.NowMs() - start_, 8000u);
}

// The controller's answer to the slow approach comes after the start wait's limit (a loaded
// machine, a slow line): the status the axis held from before the command must not pass for the
// answer, or the counters are zeroed where the axis stood instead of on the switch.
TEST_F(CalibrationRun, AStatusFromBeforeTheCommandIsNotTakenForItsAnswer) {
  ASSERT_TRUE(StartHeldInTheSlowSearch());
  // Eighteen seconds on the run's clock without a word from the controller: past the start wait's
  // limit (8 s), short of the wait for a controller that reads nothing at all. Past the limit, each
  // step gives the run real time to go on to its next move, which it must not.
  for (int step = 1; step <= 180; ++step) {
    ASSERT_TRUE(clock_.WaitForSleepers(1, 60000));
    clock_.Advance(100);
    if (step <= 80) continue;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (driver_->starts_ == 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(driver_->starts_, 2) << "the run went on before the controller answered";
  }
  driver_->FinishHeldMove();
  clock_.SetAutoAdvance(true);
  Runner()->WaitFor(1);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_EQ(driver_->Physical(), InstantDriver::kSwitch + 200);
  EXPECT_DOUBLE_EQ(axis_.GetPosition(true), 0.0);
}

// A stop that comes as the axis reaches its switch, where the controller's status looks the same
// as without it: the run ends there as failed instead of taking its zero and moving on.
TEST_F(CalibrationRun, AStopAsTheAxisReachesTheSwitchEndsTheRunAsFailed) {
  axis_.SetCalibrated(true);
  ASSERT_TRUE(StartHeldInTheSlowSearch());
  axis_.Stop(false);
  driver_->FinishHeldMove();
  clock_.SetAutoAdvance(true);
  Runner()->WaitFor(1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
            "dependency axis reach one of limit switches. The process has been stopped");
  EXPECT_FALSE(axis_.IsCalibrated());
  EXPECT_NE(File().find("Calibrated=0"), std::string::npos);
  EXPECT_EQ(driver_->starts_, 2);  // the search and the approach: no move to the distance
  EXPECT_EQ(driver_->Physical(), InstantDriver::kSwitch);
  EXPECT_DOUBLE_EQ(axis_.GetPosition(true), axis_.StepsToUnits(InstantDriver::kSwitch));  // no zero taken
  EXPECT_FALSE(axis_.IsCalibrationInProgress());
}

// The final move counts as arrived within one step of its target, or within the controller's
// encoder window when the motor is positioned by its encoder; farther off, the run fails.
struct FinalMoveEnd {
  int endShort;
  bool encoder;
  double window;  // axis units: 400 steps each
  bool calibrated;
};

class CalibrationEnd : public CalibrationRun, public ::testing::WithParamInterface<FinalMoveEnd> {};

TEST_P(CalibrationEnd, TheFinalMoveMayEndWithinOneStepOrTheEncoderWindow) {
  const FinalMoveEnd& c = GetParam();
  driver_->endShort_ = c.endShort;
  axis_.SetUseEncoder(c.encoder);
  ASSERT_EQ(axis_.SetEncoderWindowSize(c.window), MotorDriver::kDone);
  RunToEnd(Calibration::kStepperStandard);
  EXPECT_EQ(axis_.IsCalibrated(), c.calibrated);
  EXPECT_EQ(dialogs_.Shown().size(), c.calibrated ? 0u : 1u);
  if (c.calibrated) {
    EXPECT_EQ(driver_->Physical(), InstantDriver::kSwitch + 200 - c.endShort);  // the zero's place
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationEnd,
                         ::testing::Values(FinalMoveEnd{1, false, 0.0, true}, FinalMoveEnd{2, false, 0.0, false},
                                           FinalMoveEnd{2, false, 0.01, false}, FinalMoveEnd{1, true, 0.0, true},
                                           FinalMoveEnd{4, true, 0.01, true}, FinalMoveEnd{5, true, 0.01, false}));

// Right after a load the axis's poll has yet to send the controller its settings: a calibration
// asked for then waits for them, moving nothing; a second request takes the place of the first
// without a stop; settings that never go out end the wait, bounded, with a message.
TEST_F(CalibrationRun, ARequestBeforeTheSettingsOfALoadAreOutWaitsForThem) {
  driver_->HoldReads(true);  // the poll has not read the controller yet
  axis_.RequestReinitialisation();
  axis_.StartPolling();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (driver_->heldReads_ == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(driver_->heldReads_, 1);  // its first read waits for the controller
  clock_.SetAutoAdvance(false);
  Runner()->Start(Calibration::kStepperStandard);
  EXPECT_TRUE(axis_.IsCalibrationInProgress());  // under way at once, its first step the wait
  ASSERT_TRUE(clock_.WaitForSleepers(1, 60000));
  clock_.Advance(Axis::kSyncWaitMs / 2);
  ASSERT_TRUE(clock_.WaitForSleepers(1, 60000));
  EXPECT_TRUE(dialogs_.Shown().empty());

  std::future<void> second = std::async(std::launch::async, [this] { Runner()->Start(Calibration::kStepperStandard); });
  while (second.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock_.Advance(10);
  EXPECT_TRUE(axis_.IsCalibrationInProgress());
  EXPECT_EQ(driver_->stops_, 0);  // the waiting run moved nothing, so nothing was stopped

  // The second request waits its whole bound, then says why nothing ran.
  ASSERT_TRUE(clock_.WaitForSleepers(1, 60000));
  clock_.Advance(Axis::kSyncWaitMs - 100);
  ASSERT_TRUE(clock_.WaitForSleepers(1, 60000));
  EXPECT_TRUE(dialogs_.Shown().empty());
  clock_.SetAutoAdvance(true);
  Runner()->WaitFor(1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text, Calibration::kSettingsNotSent);
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Calibration: Axis Z");
  EXPECT_FALSE(axis_.IsCalibrationInProgress());
  EXPECT_EQ(driver_->starts_, 0);
  EXPECT_EQ(driver_->stops_, 0);
  driver_->HoldReads(false);
  axis_.StopPolling();
}

// A stop of the axis while its run still waits for the settings (the user's Stop, a group stop)
// ends the run there as failed, as a stop of a run under way does: once the settings are out it
// sets up and moves nothing, the axis is not calibrated, and the run says so.
TEST_F(CalibrationRun, AStopWhileTheRunWaitsForTheSettingsEndsIt) {
  driver_->HoldReads(true);
  axis_.RequestReinitialisation();
  axis_.StartPolling();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (driver_->heldReads_ == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(driver_->heldReads_, 1);
  clock_.SetAutoAdvance(false);
  Runner()->Start(Calibration::kStepperStandard);
  ASSERT_TRUE(clock_.WaitForSleepers(1, 60000));  // the run waits
  axis_.Stop(false);
  driver_->HoldReads(false);  // the poll reads the controller and sends the settings
  clock_.SetAutoAdvance(true);
  const auto sent = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!axis_.IsDriverInSync() && std::chrono::steady_clock::now() < sent)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(axis_.IsDriverInSync());
  Runner()->WaitFor(1);
  EXPECT_EQ(driver_->starts_, 0);
  EXPECT_FALSE(axis_.IsCalibrationInProgress());
  EXPECT_FALSE(axis_.IsCalibrated());
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
            "dependency axis reach one of limit switches. The process has been stopped");
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Calibration: Z");
  axis_.StopPolling();
}

TEST_F(CalibrationRun, AManualPositionIsWrittenToTheFileAtOnce) {
  axis_.SetUserConfigCalib(true);
  dialogs_.QueueAnswer(platform::IDOK);
  RunToEnd(Calibration::kStepperStandard);
  ASSERT_EQ(dialogs_.Shown().size(), 2u);
  EXPECT_EQ(dialogs_.Shown()[0].text, "Correct axis position manually, and push OK button");
  EXPECT_NE(dialogs_.Shown()[0].flags & platform::MB_SYSTEMMODAL, 0u);  // the main window stays usable
  EXPECT_EQ(dialogs_.Shown()[1].text, "Calibration done");
  EXPECT_NE(File().find("DistanceFromRefPoint=0.5"), std::string::npos);
  EXPECT_TRUE(axis_.IsCalibrated());
}

TEST_F(CalibrationRun, AnAxisOnItsSwitchBacksOffFirstAndRequestZeroRepeatsTheStrategy) {
  driver_->Place(InstantDriver::kSwitch, 98);
  RunToEnd(Calibration::kStepperBase);
  EXPECT_EQ(Runner()->GetMode(), 2);
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_EQ(driver_->Physical(), InstantDriver::kSwitch + 200);
  // The run's moves started the axis's poll again (a start pauses it and lets it go on); stopped
  // once more, the second run starts at once rather than after settings the poll may not have sent.
  axis_.StopPolling();
  const int starts = driver_->starts_;
  RunToEnd(0);  // another request keeps the strategy, with mode 0 (a standard run for steppers)
  EXPECT_EQ(Runner()->GetMode(), 0);
  EXPECT_GT(driver_->starts_, starts);
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_EQ(driver_->Physical(), InstantDriver::kSwitch + 200);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
}

TEST_F(CalibrationRun, SwitchedOffLimitSwitchesMoveNothing) {
  driver_->letter_ = 'O';
  RunToEnd(Calibration::kStepperStandard);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "I can't executed auto-calibration because the limit switches are turned off");
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Calibration: Axis Z");
  EXPECT_EQ(driver_->starts_, 0);
  EXPECT_FALSE(axis_.IsCalibrated());
}

// A controller whose reset cannot be cleared, with its limit switches off: the run ends as a
// failure (the axis stopped, no longer calibrated, the user told), not only with the switch message.
TEST_F(CalibrationRun, AFailedRecoveryWithSwitchesOffIsStillAFailure) {
  driver_->letter_ = 'O';
  driver_->clearResult_ = MotorDriver::kNoAnswer;
  driver_->Place(0, 3);  // after a hardware reset
  axis_.SetCalibratedFlag(true);
  RunToEnd(Calibration::kStepperStandard);
  ASSERT_EQ(dialogs_.Shown().size(), 2u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "I can't executed auto-calibration because the limit switches are turned off");
  EXPECT_EQ(dialogs_.Shown()[1].text,
            "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
            "dependency axis reach one of limit switches. The process has been stopped");
  EXPECT_EQ(driver_->stops_, 1);
  EXPECT_EQ(driver_->starts_, 0);
  EXPECT_FALSE(axis_.IsCalibrated());
}

TEST_F(CalibrationRun, RefusalsStartNothing) {
  struct Case {
    int state;
    bool zalar;
    const char* text;
  } cases[] = {
      {Axis::kNoCommunication, false, "Auto-calibration can not be executed because the errors on the axis"},
      {Axis::kError, false, "Auto-calibration can not be executed because the errors on the axis"},
      {Axis::kFinished, true, "Auto-calibration can not be executed for the axis with activated \"Zalar Move\""},
      {Axis::kMoving, false, "I can't start motion of axis until movement in the branch will not be complete"},
  };
  for (const Case& c : cases) {
    dialogs_.Clear();
    axis_.SetState(c.state);
    axis_.SetZalarMove(c.zalar);
    Runner()->Start(Calibration::kStepperStandard);
    ASSERT_EQ(dialogs_.Shown().size(), 1u) << c.text;
    EXPECT_EQ(dialogs_.Shown()[0].text, c.text);
    EXPECT_EQ(Runner()->GetStatus(), 0);
  }
  EXPECT_EQ(driver_->starts_, 0);
}

// A wizard that only records what the runner asks of it.
class FakeWizard : public DockCalibrationWizard {
 public:
  void SetAxis(Axis* axis) override { axis_ = axis; }
  void StartCalibration() override { ++starts; }
  bool IsRunning() override { return running; }
  Axis* axis_ = nullptr;
  std::atomic<int> starts{0};
  std::atomic<bool> running{false};
};

TEST_F(CalibrationRun, TheDockRequestGoesToTheWizardTheWindowsSupply) {
  FakeWizard* made = nullptr;
  Calibration::SetDockWizardFactory([&] {
    auto wizard = std::make_unique<FakeWizard>();
    made = wizard.get();
    return wizard;
  });
  RunToEnd(Calibration::kDock);
  Calibration::SetDockWizardFactory(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->axis_, &axis_);
  EXPECT_EQ(made->starts, 1);
  EXPECT_EQ(Runner()->GetMode(), 3);
  EXPECT_EQ(Runner()->GetCurrentStrategy(), nullptr);
  // While the wizard runs, a new request takes its place.
  made->running = true;
  RunToEnd(Calibration::kStepperStandard);
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_TRUE(dialogs_.Shown().empty());
}

// A servo whose PLC takes every command but never reports the reference reached, unless told to;
// a start can also put the axis on its forward limit switch, as a failed drive would.
class StallingServo : public CountingDriver {
 public:
  int Start() override {
    if (Axis* axis = GetAxis()) {
      if (startStatus != 0) axis->SetDriverStatus(startStatus);
      axis->SetDriverFlags(startFlags);
    }
    return CountingDriver::Start();
  }
  // It never gets anywhere (a started move restarts the axis's poll, which reads this).
  int ReadStatus(int* status, int* position, int* encoder) override {
    *status = 1;
    *position = *encoder = 0;
    return kDone;
  }
  int ReadLockedLS(int* letter, bool) override {
    *letter = 'N';
    return kDone;
  }
  int SetServoMode(int) override { return kDone; }
  int SetServoParameter4(int) override { return kDone; }
  int SetServoParameter2(int) override { return kDone; }

  std::atomic<int> startStatus{0}, startFlags{0};
};

// Every way a servo calibration can fail or time out leaves the axis stopped, with its message:
// the drives run on the fake clock, so their four- and ten-minute limits cost no real time.
TEST(ServoCalibrationEnd, AFailedOrTimedOutRunStopsTheAxis) {
  const struct {
    const char* name;
    int request;
    int startStatus, startFlags;
    const char* message;
    const char* caption;
  } cases[] = {
      {"FX3U, no reference in 240 s", Calibration::kServoFXStandard, 0, 0,
       "While moving axis to reference limit switch occurred error", "Error Calibration: S"},
      {"FX3U, forward switch", Calibration::kServoFXStandard, 102, 0,
       "While moving axis to reference limit switch occurred error", "Error Calibration: S"},
      {"FX3U, distance never reached", Calibration::kServoFXStandard, 0, 1,
       "Calibration is aborted. Causes of error: no communication, error servo amplifier, disabling motor current or "
       "reached forward limit switch",
       "Calibration: S"},
      {"Q series, no reference in 600 s", Calibration::kServoQStandard, 0, 0,
       "Calibration is aborted. Causes of error: no communication, error servo amplifier, disabling motor current or "
       "reached forward limit switch",
       "Calibration: S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    platform::ScriptedDialogs dialogs;
    HostTempDir dir;
    LinearAxis axis;
    auto* driver = new StallingServo();
    driver->startStatus = c.startStatus;
    driver->startFlags = c.startFlags;
    axis.SetName("S");
    axis.SetMotorDriver(driver, MotorDriver::kServo);
    axis.StopPolling();  // the driver tells the axis itself
    axis.SetConfigPath(dir.File("s.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=S\n"));
    axis.SetMotorStepsPerRev(400);
    axis.SetGear(1.0);
    axis.SetDistanceFromRefPointValue(0.5);
    axis.SetState(Axis::kFinished);
    Calibration* runner = driver->GetCalibration();
    runner->Start(c.request);
    runner->WaitFor(1);
    EXPECT_GE(driver->starts.load(), 1);
    EXPECT_GE(driver->stops.load(), 1);  // a drive left going would still be driving
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, c.message);
    EXPECT_EQ(dialogs.Shown()[0].caption, c.caption);
    EXPECT_FALSE(axis.IsCalibrationInProgress());
    runner->StopAndWait();
  }
}

}  // namespace
