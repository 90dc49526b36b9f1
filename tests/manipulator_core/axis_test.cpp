#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "fake_motor_driver.h"

namespace {

// A driver that records the ramps it is sent.
class RampDriver : public FakeMotorDriver {
 public:
  int SetAcceleration(double v) override {
    calls.push_back("SetAcceleration");
    sentAcceleration = v;
    return accelerationResult;
  }
  int SetDeceleration(double) override {
    calls.push_back("SetDeceleration");
    return accelerationResult;
  }
  AnsiString SpeedUnitText() override { return speedUnit; }
  double sentAcceleration = 0.0;
  int accelerationResult = kDone;
  AnsiString speedUnit = "DependencyFromAxis";
};

TEST(Axis, ConstructionDefaultsOfTheThreeKinds) {
  Axis axis;
  LinearAxis linear;
  RotatoricAxis rotary;
  AnsiString unit;
  EXPECT_EQ(axis.GetPositionUnit(&unit), 0);
  EXPECT_EQ(unit, "mm");
  EXPECT_EQ(axis.GetPositionUnit(nullptr), -1);
  EXPECT_EQ(axis.GetGear(), 0.0);
  EXPECT_EQ(axis.GetMotorStepsPerRev(), 400);
  EXPECT_EQ(axis.GetCounterSize(), 2147483647);
  EXPECT_EQ(axis.GetMotorDriverType(), -1);
  EXPECT_EQ(axis.GetMotorDriver(), nullptr);
  EXPECT_EQ(axis.GetState(), Axis::kNoCommunication);
  EXPECT_EQ(axis.GetDriverStatus(), 4);
  EXPECT_EQ(axis.GetBLSCalibration(), 200);
  EXPECT_TRUE(axis.IsMoveCompleted());
  EXPECT_TRUE(axis.IsBacklashFinished());
  EXPECT_EQ(axis.GetBacklashTypes()->Count(), 3);
  EXPECT_STREQ(axis.GetBacklashTypes()->Get(2)->GetName(), "Backward");

  EXPECT_EQ(linear.GetGear(), 20.0);
  EXPECT_EQ(linear.GetMaxPosition(), 100.0);
  EXPECT_EQ(linear.GetBLSCalibration(), 1);
  EXPECT_EQ(linear.GetEncoderWindowSize(), 1.0);

  EXPECT_EQ(rotary.GetUnitsPerRevolution(), 360.0);
  EXPECT_EQ(rotary.GetGear(), 90.0);
  EXPECT_EQ(rotary.GetMaxPosition(), 360.0);
  rotary.GetPositionUnit(&unit);
  EXPECT_EQ(unit, "\xC2\xB0");
  rotary.GetVelocityUnit(&unit);
  EXPECT_EQ(unit, "\xC2\xB0/s");
  rotary.GetAccelerationUnit(&unit);
  EXPECT_EQ(unit, "\xC2\xB0/s^2");
}

struct ConversionCase {
  int stepsPerRev;
  double gear;
  double unitsPerRev;
  double value;
  int expectedSteps;
};

class AxisToSteps : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(AxisToSteps, RoundsHalfAwayFromZero) {
  const ConversionCase& c = GetParam();
  Axis axis;
  axis.SetMotorStepsPerRev(c.stepsPerRev);
  axis.SetGear(c.gear);
  axis.SetUnitsPerRevolution(c.unitsPerRev);
  int steps = -12345;
  ASSERT_EQ(axis.ToSteps(c.value, &steps), 0);
  EXPECT_EQ(steps, c.expectedSteps);
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisToSteps,
                         ::testing::Values(ConversionCase{400, 20.0, 1.0, 1.0, 8000},
                                           ConversionCase{400, 90.0, 360.0, 360.0, 36000},
                                           ConversionCase{1, 1.0, 1.0, 2.5, 3},
                                           ConversionCase{1, 1.0, 1.0, -2.5, -3},
                                           ConversionCase{1, 1.0, 1.0, 2.4, 2},
                                           ConversionCase{1, 1.0, 1.0, -2.4, -2},
                                           ConversionCase{400, 1.0, 0.0, 1.5, 600},
                                           ConversionCase{1, 1.0, 1.0, 2147483647.0, 2147483647},
                                           ConversionCase{1, 1.0, 1.0, -2147483648.0, -2147483647 - 1}));

TEST(Axis, ToStepsRefusesValuesOutsideTheStepRange) {
  Axis axis;
  axis.SetMotorStepsPerRev(1);
  axis.SetGear(1.0);
  int steps = 99;
  for (double bad : {2147483648.0, -2147483649.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(axis.ToSteps(bad, &steps), MotorDriver::kBadParameter) << bad;
  }
  EXPECT_EQ(steps, 99);
  EXPECT_EQ(axis.SetBLSDistance(std::numeric_limits<double>::quiet_NaN()), MotorDriver::kBadParameter);
  EXPECT_EQ(axis.GetBLSDistance(), 0.0);
}

TEST(Axis, VelocityStepsRefusesWhatTheDriverCannotTake) {
  Axis axis;
  axis.SetGear(20.0);
  axis.SetVelocity(1.5);
  double steps = 0.0;
  ASSERT_EQ(axis.VelocitySteps(&steps), 0);
  EXPECT_DOUBLE_EQ(steps, 12000.0);
  axis.SetVelocity(std::numeric_limits<double>::infinity());
  EXPECT_EQ(axis.VelocitySteps(&steps), MotorDriver::kBadParameter);
  axis.SetVelocity(1e9);
  EXPECT_EQ(axis.VelocitySteps(&steps), MotorDriver::kBadParameter);
}

TEST(Axis, StepsToUnits) {
  LinearAxis linear;
  EXPECT_DOUBLE_EQ(linear.StepsToUnits(8000), 1.0);
  RotatoricAxis rotary;
  EXPECT_DOUBLE_EQ(rotary.StepsToUnits(36000), 360.0);
  linear.SetGear(0.0);
  EXPECT_EQ(linear.StepsToUnits(123456), 0.0);
  linear.SetGear(20.0);
  linear.SetMotorStepsPerRev(0);
  EXPECT_EQ(linear.StepsToUnits(123456), 0.0);
}

// The ramp as the controller takes it: a QSD's from the axis's units and steps; a Nanotec's on its
// own scale after rounding to 0.0001, so a ramp it cannot tell from the one it has is not sent again.
TEST(Axis, DriverRampIsStableAndFollowsTheDriverKind) {
  LinearAxis axis;  // 400 steps x gear 20 per millimetre
  axis.SetMotorDriver(new RampDriver, MotorDriver::kQSD);
  EXPECT_DOUBLE_EQ(axis.ToDriverRamp(2.0), 1.0 * 5000000.0 / 8000.0);
  EXPECT_DOUBLE_EQ(axis.ToDriverRamp(0.0), 10000000.0 / 8000.0);
  EXPECT_NE(axis.ToDriverRamp(0.30004), axis.ToDriverRamp(0.3));
  axis.SetMotorStepsPerRev(0);
  EXPECT_DOUBLE_EQ(axis.ToDriverRamp(2.0), 5000000.0);
  axis.SetMotorStepsPerRev(400);

  auto* nanotec = new RampDriver;
  axis.SetMotorDriver(nanotec, MotorDriver::kNanotec);
  axis.StopPolling();  // the call log below is the test's alone, not also the poll's
  nanotec->calls.clear();
  ASSERT_EQ(axis.GetMotorDriverType(), MotorDriver::kNanotec);
  EXPECT_NEAR(axis.ToDriverRamp(0.3), 250.0 * 250.0, 1e-6);  // (3000 / (0.3 + 11.7))^2
  EXPECT_NEAR(axis.ToDriverRamp(0.0), (3000.0 / 11.7) * (3000.0 / 11.7), 1e-6);
  EXPECT_EQ(axis.ToDriverRamp(0.30004), axis.ToDriverRamp(0.3));
  EXPECT_NE(axis.ToDriverRamp(0.3001), axis.ToDriverRamp(0.3));
  axis.SetMotorStepsPerRev(0);  // its scale does not depend on the axis's steps
  EXPECT_NEAR(axis.ToDriverRamp(0.3), 250.0 * 250.0, 1e-6);
  axis.SetMotorStepsPerRev(400);

  axis.SetState(Axis::kFinished);
  EXPECT_EQ(axis.SetAcceleration(0.3, true), 0);
  EXPECT_EQ(axis.SetAcceleration(0.30004, true), 0);  // the same ramp for the controller
  EXPECT_EQ(nanotec->calls, (std::vector<std::string>{"SetAcceleration"}));
  EXPECT_EQ(axis.SetAcceleration(0.3001, true), 0);
  EXPECT_EQ(nanotec->calls.size(), 2u);
}

TEST(Axis, SetMotorDriverRebuildsTheAccelerationUnitAndStartsPolling) {
  LinearAxis axis;
  auto* driver = new RampDriver;
  ASSERT_EQ(axis.SetMotorDriver(driver, MotorDriver::kQSD), 0);
  EXPECT_EQ(axis.GetMotorDriver(), driver);
  EXPECT_EQ(axis.GetMotorDriverType(), 0);
  EXPECT_EQ(driver->GetAxis(), &axis);
  EXPECT_TRUE(axis.IsRunning());
  AnsiString unit;
  axis.GetAccelerationUnit(&unit);
  EXPECT_EQ(unit, "mm/s^2");

  auto* own = new RampDriver;
  own->speedUnit = "rpm/s";
  axis.SetMotorDriver(own, MotorDriver::kQSD);  // the first driver is deleted
  axis.GetAccelerationUnit(&unit);
  EXPECT_EQ(unit, "rpm/s");

  RotatoricAxis rotary;
  rotary.SetMotorDriver(new RampDriver, MotorDriver::kQSD);
  rotary.GetAccelerationUnit(&unit);
  EXPECT_EQ(unit, "\xC2\xB0/s^2");
}

TEST(Axis, SetMotorDriverReportsARefusedType) {
  LinearAxis axis;
  AnsiString error;
  EXPECT_EQ(axis.SetMotorDriver(nullptr, MotorDriver::kNanotec, &error), 1);
  EXPECT_EQ(error, "Motor driver Nanotec (type 1) is not available in this build");
  EXPECT_EQ(axis.GetMotorDriver(), nullptr);

  FactorMotors::RegisterDriver(MotorDriver::kQSD, [] { return new RampDriver; });
  EXPECT_EQ(axis.SetMotorDriver(nullptr, MotorDriver::kQSD, &error), 0);
  EXPECT_NE(axis.GetMotorDriver(), nullptr);
  FactorMotors::RegisterDriver(MotorDriver::kQSD, nullptr);
}

TEST(Axis, SettersCopyTheirValuesIntoTheDriverInSteps) {
  LinearAxis axis;  // 400 steps x gear 20 per millimetre
  auto* driver = new RampDriver;
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  axis.SetBLSDistance(0.5);
  axis.SetFLSDistance(-0.25);
  axis.SetEncoderWindowSize(0.001);
  axis.SetFVelocityLS(0.0001);  // 0.8 steps, truncated
  axis.SetMotorStepsPerRev(200);
  axis.SetNormalCurrent(0.7);
  axis.SetEncoderNumerator(3.9);
  axis.SetLSEnabled(true);
  // The distances in steps follow the new steps per revolution (200 x gear 20), as a load converts them.
  EXPECT_EQ(driver->StoredBLSDistance(), 2000);
  EXPECT_EQ(driver->StoredFLSDistance(), -1000);
  EXPECT_EQ(driver->StoredEncoderWindowSize(), 4);
  EXPECT_EQ(driver->StoredFVelocityLS(), 0);
  EXPECT_EQ(driver->StoredMotorStepsPerRev(), 200);
  EXPECT_EQ(driver->StoredNormalCurrent(), 0.7);
  EXPECT_EQ(driver->StoredEncoderNumerator(), 3);
  EXPECT_TRUE(driver->StoredLSEnabled());
}
// A ramp half-way between two of the Nanotec's 0.0001 steps goes to the even one, on the axis as in
// the driver: a ramp the controller takes as another is sent, and one it takes as the same is not.
TEST(Axis, ANanotecRampCountsAsChangedExactlyWhenItsControllerValueChanges) {
  LinearAxis axis;
  auto* nanotec = new RampDriver;
  axis.SetMotorDriver(nanotec, MotorDriver::kNanotec);
  // SetMotorDriver started the poll, which writes the driver's settings from its own thread: the
  // call log is read once the poll has ended, and holds only what the ramps below send.
  axis.StopPolling();
  nanotec->calls.clear();
  axis.SetState(Axis::kFinished);
  const auto word = [](double ramp) {
    int value = -1;
    EXPECT_TRUE(Nanotec::ToRamp(ramp, &value)) << ramp;
    return value;
  };
  ASSERT_NE(word(0.0001), word(0.00005));
  ASSERT_EQ(word(0.0), word(0.00005));
  ASSERT_EQ(axis.SetAcceleration(0.0001, true), 0);
  ASSERT_EQ(axis.SetAcceleration(0.00005, true), 0);  // the controller's value changes
  EXPECT_EQ(nanotec->calls.size(), 2u);
  ASSERT_EQ(axis.SetAcceleration(0.0, true), 0);  // the controller's value stays
  EXPECT_EQ(nanotec->calls.size(), 2u);
}

// A controller whose start is held on its way until the test lets it go, the order in which
// starts and stops reached it, and the exchange bound it gives a stop that waits for a start.
class HeldStartDriver : public FakeMotorDriver {
 public:
  int Start() override {
    std::unique_lock<std::mutex> lock(mutex_);
    starting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    order_.push_back("start");
    return kDone;
  }
  int Stop(bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    order_.push_back("stop");
    return kDone;
  }
  std::chrono::milliseconds ExchangeBound() override {
    std::lock_guard<std::mutex> lock(mutex_);
    boundAsked_ = true;
    changed_.notify_all();
    return bound_;
  }
  void SetBound(std::chrono::milliseconds bound) {
    std::lock_guard<std::mutex> lock(mutex_);
    bound_ = bound;
  }
  bool WaitUntilStarting() { return WaitUntil([this] { return starting_; }); }
  // A stop has asked how long to wait for the start on its way.
  bool WaitUntilBoundAsked() { return WaitUntil([this] { return boundAsked_; }); }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> Order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }

 private:
  template <typename F>
  bool WaitUntil(F done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), done);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool starting_ = false;
  bool released_ = false;
  bool boundAsked_ = false;
  std::chrono::milliseconds bound_ = std::chrono::hours(1);
  std::vector<std::string> order_;
};

// The axis at rest on a driver whose starts the case holds, with no poll to re-state it.
HeldStartDriver* AtRestWithHeldStarts(LinearAxis& axis) {
  auto* driver = new HeldStartDriver;
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  axis.StopPolling();
  axis.SetState(Axis::kFinished);
  return driver;
}

// A start of a move and a stop of its axis reach the controller in the order they came: a stop
// that comes while the start is on its way waits for it (as long as the driver's exchange bound)
// and follows it, and a start of a move asked before a stop is not sent at all; the move keeps the
// number of the stop that refused it. A start of no move goes whatever stops came before.
TEST(Axis, ACheckedStartAndAStopOfItsAxisAreOneStepAgainstEachOther) {
  LinearAxis axis;
  HeldStartDriver* driver = AtRestWithHeldStarts(axis);

  const MoveAsk asked;
  std::thread start([&] { EXPECT_EQ(axis.Run(false, false, asked), MotorDriver::kDone); });
  ASSERT_TRUE(driver->WaitUntilStarting());
  std::thread stop([&] { axis.Stop(false); });
  ASSERT_TRUE(driver->WaitUntilBoundAsked());  // the stop waits for the start, an hour at most
  EXPECT_TRUE(driver->Order().empty());
  driver->Release();
  start.join();
  stop.join();
  EXPECT_EQ(driver->Order(), (std::vector<std::string>{"start", "stop"}));
  EXPECT_GT(axis.GetLastStop(), asked.AskedAt());

  EXPECT_EQ(axis.Run(false, false, asked), MotorDriver::kWrongState);  // asked before that stop
  EXPECT_EQ(asked.RefusedBy(), axis.GetLastStop());
  EXPECT_EQ(asked.Begun(), 1);
  EXPECT_EQ(driver->Order().size(), 2u);
  EXPECT_EQ(axis.Run(false, false, MoveAsk()), MotorDriver::kDone);  // asked after it
  EXPECT_EQ(axis.Run(false, false, MoveAsk::Unchecked()), MotorDriver::kDone);
  EXPECT_EQ(driver->Order().size(), 4u);

  // A withdrawn move sends no start, whatever stops came.
  const MoveAsk withdrawn;
  withdrawn.Withdraw();
  EXPECT_EQ(axis.Run(false, false, withdrawn), MotorDriver::kWrongState);
  EXPECT_EQ(withdrawn.Begun(), 0);
  EXPECT_EQ(withdrawn.RefusedBy(), 0u);
  EXPECT_EQ(driver->Order().size(), 4u);
}

// A start that outlasts one exchange with its controller (re-sent to a silent one) holds a stop of
// its axis up by that exchange at most: the stop goes out first, and the start, once it returns,
// stops its axis again.
TEST(Axis, AStopWaitsForACheckedStartOneExchangeAtMost) {
  LinearAxis axis;
  HeldStartDriver* driver = AtRestWithHeldStarts(axis);
  driver->SetBound(std::chrono::milliseconds(1));
  std::thread start([&] { axis.Run(false, false, MoveAsk()); });
  ASSERT_TRUE(driver->WaitUntilStarting());
  auto stop = std::async(std::launch::async, [&] { return axis.Stop(false); });
  const bool answered = stop.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the stop waited for the start";
  EXPECT_EQ(driver->Order(), (std::vector<std::string>{"stop"}));
  driver->Release();
  start.join();
  stop.wait();
  EXPECT_EQ(driver->Order(), (std::vector<std::string>{"stop", "start", "stop"}));
}

TEST(Axis, RampSettersSendOnlyChangedRamps) {
  LinearAxis axis;
  auto* driver = new RampDriver;
  axis.SetMotorDriver(driver, MotorDriver::kQSD);
  axis.StopPolling();  // the call log below is the test's alone, not also the poll's
  driver->calls.clear();
  axis.SetState(Axis::kNoCommunication);  // as before the poll's first reading, which may have come

  // No communication yet: nothing to send when the ramp is unchanged, and the answer is 2.
  EXPECT_EQ(axis.SetAcceleration(1.5, false), MotorDriver::kWrongState);
  EXPECT_EQ(driver->StoredAcceleration(), 1.5);
  EXPECT_TRUE(driver->calls.empty());

  axis.SetState(Axis::kFinished);
  EXPECT_EQ(axis.SetAcceleration(1.5, true), 0);
  EXPECT_EQ(driver->calls, (std::vector<std::string>{"SetAcceleration"}));
  EXPECT_EQ(driver->sentAcceleration, 1.5);
  EXPECT_EQ(axis.GetLastAccelerationSent(), axis.ToDriverRamp(1.5));

  EXPECT_EQ(axis.SetAcceleration(1.5, true), 0);  // already sent
  EXPECT_EQ(driver->calls.size(), 1u);
  axis.SetState(Axis::kNoCommunication);
  EXPECT_EQ(axis.SetAcceleration(1.5, true), MotorDriver::kWrongState);
  EXPECT_EQ(driver->calls.size(), 1u);

  // A refused ramp restores the previous one.
  axis.SetState(Axis::kFinished);
  driver->accelerationResult = MotorDriver::kBadParameter;
  EXPECT_EQ(axis.SetAcceleration(1.9, true), MotorDriver::kBadParameter);
  EXPECT_EQ(axis.GetAcceleration(), 1.5);
  EXPECT_EQ(driver->StoredAcceleration(), 1.5);

  driver->accelerationResult = MotorDriver::kDone;
  EXPECT_EQ(axis.SetDeceleration(0.3, true), 0);
  EXPECT_EQ(axis.GetDeceleration(), 0.3);
  EXPECT_EQ(driver->StoredDeceleration(), 0.3);
}

TEST(Axis, TargetSetsTheDirectionOnlyWhenItDiffersFromThePosition) {
  Axis axis;
  axis.SetPosition(5.0);
  axis.SetTargetPosition(7.0);
  EXPECT_TRUE(axis.GetDirection());
  axis.SetTargetPosition(5.0);
  EXPECT_TRUE(axis.GetDirection());
  axis.SetTargetPosition(1.0);
  EXPECT_FALSE(axis.GetDirection());
  EXPECT_EQ(axis.GetTargetPosition(true), 1.0);
}

TEST(Axis, BacklashTypeAndContinuousMode) {
  Axis axis;
  axis.SetBacklashDistance(Axis::kBacklashForward, 0.2);
  EXPECT_EQ(axis.GetBacklashDistance(Axis::kBacklashForward), 0.2);
  EXPECT_EQ(axis.GetBacklashDistance(9), 0.0);
  axis.SetBacklashType(Axis::kBacklashForward);
  EXPECT_FALSE(axis.GetBacklashContinousDo());
  axis.SetContinuousMove(true);
  EXPECT_TRUE(axis.GetBacklashContinousDo());
  axis.SetBacklashType(Axis::kBacklashNone);
  EXPECT_FALSE(axis.GetBacklashContinousDo());
}

}  // namespace
