// The calibration runner and the stepper strategy on the platform's fake clock: the driver moves
// at once and tells the axis its status itself, so every wait of the run ends by what the run did
// or by its timer, never by how threads were scheduled, and no wait costs real seconds.
#include <gtest/gtest.h>

#include <mutex>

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
    if (to < from && to <= kSwitch && locked_ != 'B') {
      phys_ = bls_ > 0 ? kSwitch + bls_ : kSwitch;
      Tell(bls_ > 0 ? 66 : 98);
    } else {
      phys_ = to;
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
  void Place(int phys, int status) {
    std::lock_guard<std::mutex> lk(m_);
    phys_ = phys;
    Tell(status);
  }
  std::atomic<int> letter_{'N'};
  std::atomic<int> starts_{0}, stops_{0};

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

  platform::FakeClock clock_;
  platform::ScopedClock scoped_{clock_};
  platform::ScriptedDialogs dialogs_;
  HostTempDir dir_;
  std::string path_;
  LinearAxis axis_;
  InstantDriver* driver_ = nullptr;
  uint64_t start_ = 0;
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

}  // namespace
