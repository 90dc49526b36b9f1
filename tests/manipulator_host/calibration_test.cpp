// The stepper calibration against a controller with a backward limit switch, on the runner's
// thread while the axis thread polls.
#include <gtest/gtest.h>

#include <mutex>

#include "drivers/manipulator/core/calibration/calibration.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "host_fixture.h"
#include "platform/dialog_service.h"

namespace {

// A stepper controller with a backward limit switch at a fixed physical place: moves go 40 steps
// per status read; a backward move stops at the switch, BLS distance steps off it, or on it.
class SwitchDriver : public MotorDriver {
 public:
  static constexpr int kSwitch = -2000;  // physical steps

  int Start() override {
    std::lock_guard<std::mutex> lk(m_);
    ++starts_;
    if (target_ < Counter() && phys_ <= kSwitch) {
      status_ = 98;
      return kDone;
    }
    moving_ = true;
    status_ = 0;
    return kDone;
  }
  int StartContinuous() override { return Start(); }
  void Calibrate(int) override {}
  int Stop(bool) override {
    std::lock_guard<std::mutex> lk(m_);
    if (moving_) status_ = 1;
    moving_ = false;
    return kDone;
  }
  int ReadStatus(int* status, int* position, int* encoder) override {
    std::lock_guard<std::mutex> lk(m_);
    if (moving_) {
      const int step = target_ < Counter() ? -40 : 40;
      if (std::abs(target_ - Counter()) <= 40) {
        phys_ = target_ + offset_;
        moving_ = false;
        status_ = 1;
      } else {
        phys_ += step;
      }
      if (moving_ && step < 0 && phys_ <= kSwitch) {
        phys_ = bls_ > 0 ? kSwitch + bls_ : kSwitch;
        status_ = bls_ > 0 ? 66 : 98;
        moving_ = false;
      }
    }
    *status = status_;
    *position = Counter();
    *encoder = Counter();
    return kDone;
  }
  int SetSteps(int target) override {
    std::lock_guard<std::mutex> lk(m_);
    target_ = target;
    return kDone;
  }
  int GetSteps(int* target) override {
    std::lock_guard<std::mutex> lk(m_);
    *target = target_;
    return kDone;
  }
  int SetSpeed(int) override { return kDone; }
  int SetMotorPosition(int steps) override {
    std::lock_guard<std::mutex> lk(m_);
    offset_ = phys_ - steps;
    return kDone;
  }
  int SetEncoderPosition(int) override { return kDone; }
  int SetDistanceBLS(int steps) override {
    std::lock_guard<std::mutex> lk(m_);
    bls_ = steps;
    return kDone;
  }
  int GetDistanceBLS(int* steps) override {
    std::lock_guard<std::mutex> lk(m_);
    *steps = bls_;
    return kDone;
  }
  int ReadLockedLS(int* letter, bool) override {
    *letter = letter_;
    return kDone;
  }
  int EnableLimitSwitches() override { return kDone; }
  int DisableLimitSwitches() override { return kDone; }
  int LockLS(int) override { return kDone; }
  int UnLockLS(int) override { return kDone; }
  int SetLimitSwitchBehavior(int) override { return kDone; }
  int GetLimitSwitchBehavior(int* b) override {
    *b = 2;
    return kDone;
  }
  int WriteParameters() override { return 0; }
  AnsiString TypeName() override { return "Switch"; }

  void Place(int phys, int status) {
    std::lock_guard<std::mutex> lk(m_);
    phys_ = phys;
    offset_ = 0;
    status_ = status;
  }
  int Physical() {
    std::lock_guard<std::mutex> lk(m_);
    return phys_;
  }
  int Starts() {
    std::lock_guard<std::mutex> lk(m_);
    return starts_;
  }
  std::atomic<int> letter_{'N'};

 private:
  int Counter() const { return phys_ - offset_; }
  std::mutex m_;
  int phys_ = 0, offset_ = 0, target_ = 0, bls_ = 0, status_ = 1, starts_ = 0;
  bool moving_ = false;
};

class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = new SwitchDriver();
    axis_.SetName("Z");
    axis_.SetMotorStepsPerRev(400);
    axis_.SetUnitsPerRevolution(1.0);
    axis_.SetGear(1.0);
    axis_.SetEnableControlRange(false);
    axis_.SetCalibrationVelocity(1.0);
    axis_.SetVelocityCalibDrive(0.5);
    axis_.SetBLSCalibration(1);          // 400 steps off the switch after the search
    axis_.SetDistanceFromRefPoint(0.5);  // 200 steps
    axis_.SetVelocity(0.25);
    axis_.SetMotorDriver(driver_, 0);
    runner_.SetAxis(&axis_);
  }
  void TearDown() override {
    runner_.StopAndWait();
    axis_.StopPolling();
  }
  bool WaitForIdle() {
    return WaitFor([&] { return runner_.GetStatus() == 0 && !axis_.IsCalibrationInProgress(); }, 60000);
  }

  platform::ScriptedDialogs dialogs_;
  LinearAxis axis_;
  SwitchDriver* driver_ = nullptr;
  Calibration runner_;
};

TEST_F(CalibrationTest, FindsTheSwitchAndZeroesThereAtTheDistance) {
  ASSERT_TRUE(WaitFor([&] { return axis_.GetState() == Axis::kFinished; }));
  runner_.Start(1);
  ASSERT_TRUE(WaitFor([&] { return axis_.IsCalibrationInProgress(); }) || axis_.IsCalibrated());
  ASSERT_TRUE(WaitForIdle());
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_EQ(driver_->Physical(), SwitchDriver::kSwitch + 200);
  EXPECT_DOUBLE_EQ(axis_.GetVelocity(), 0.25);  // restored
  EXPECT_EQ(runner_.GetMode(), 1);
}

TEST_F(CalibrationTest, AnAxisOnItsSwitchBacksOffFirst) {
  driver_->Place(SwitchDriver::kSwitch, 98);
  ASSERT_TRUE(WaitFor([&] { return axis_.GetDriverStatus() == 98; }));
  runner_.Start(4);
  ASSERT_TRUE(WaitFor([&] { return axis_.IsCalibrationInProgress(); }) || axis_.IsCalibrated());
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(axis_.IsCalibrated());
  EXPECT_EQ(driver_->Physical(), SwitchDriver::kSwitch + 200);
  EXPECT_EQ(runner_.GetMode(), 2);
}

TEST_F(CalibrationTest, SwitchedOffLimitSwitchesMoveNothing) {
  driver_->letter_ = 'O';
  ASSERT_TRUE(WaitFor([&] { return axis_.GetState() == Axis::kFinished; }));
  runner_.Start(1);
  ASSERT_TRUE(WaitFor([&] { return !dialogs_.Shown().empty(); }, 60000));
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(dialogs_.Shown()[0].text, "I can't executed auto-calibration because the limit switches are turned off");
  EXPECT_EQ(driver_->Starts(), 0);
  EXPECT_FALSE(axis_.IsCalibrated());
}

TEST(CalibrationRefusal, AnAxisWithoutCommunicationIsRefused) {
  platform::ScriptedDialogs dialogs;
  CountingDriver* d = nullptr;
  Axis* axis = MakeQuietAxis("Q", &d);
  axis->SetState(Axis::kNoCommunication);
  Calibration runner;
  runner.SetAxis(axis);
  runner.Start(1);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "Auto-calibration can not be executed because the errors on the axis");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Calibration: Axis Q");
  EXPECT_EQ(runner.GetStatus(), 0);
  delete axis;
}

}  // namespace
