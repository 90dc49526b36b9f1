/*
 * Checks the base class defaults of a motor driver, its conversion from units to steps, the
 * writing of differing parameters, and the factory that makes drivers with their setup pages.
 * FakeMotorDriver leaves many operations to the base class, so calling them on it shows the base
 * behaviour. Driver registration and the page creator are set through static calls and outlive a
 * single factory object, so the tests that set them take them back with nullptr at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "fake_motor_driver.h"

namespace {

TEST(MotorDriver, UnsupportedOperationsAnswerMinusOneAndClearTheirOutValues) {
  FakeMotorDriver d;
  // The starting values are nonzero so that a zero afterwards must have been written by the
  // refused call.
  int i = 77;
  double x = 7.5;
  bool b = true;
  EXPECT_EQ(d.GetStepMode(&i), -1);
  EXPECT_EQ(i, 0);
  i = 5;
  int j = 6;
  EXPECT_EQ(d.GetEncoderRatio(&i, &j), -1);
  EXPECT_EQ(i + j, 0);
  EXPECT_EQ(d.GetAcceleration(&x), -1);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(d.GetEncoderState(&b), -1);
  EXPECT_FALSE(b);
  // A null out pointer has to be tolerated and gets the same refusal.
  EXPECT_EQ(d.GetSpeed(nullptr), -1);
  EXPECT_EQ(d.SetSpeed(10), -1);
  EXPECT_EQ(d.UnlockController(), -1);
  EXPECT_EQ(d.GetRawStatus(), -1);
  EXPECT_EQ(d.GetCOM(), -1);
  EXPECT_EQ(d.ReadServoValue32(), -1);
  // These two answer 0 although the base class does nothing useful for them, so a caller cannot
  // detect missing support by -1 here.
  EXPECT_EQ(d.SetServoMode(3), 0);
  EXPECT_EQ(d.ReadServoStatus(), 0);
  EXPECT_EQ(d.GetIPAddress(), "0.0.0.0");
  EXPECT_EQ(d.SpeedUnitText(), "DependencyFromAxis");
  EXPECT_EQ(d.GetSerialProtocol(), nullptr);
  EXPECT_FALSE(d.IsEthernetPLC());
  // The qualified name bypasses the fake's override and reaches the base version.
  EXPECT_EQ(d.MotorDriver::WriteParameters(), 0);
  EXPECT_EQ(d.MotorDriver::CompareParameters(), "");
}

TEST(MotorDriver, ConstructionDefaults) {
  FakeMotorDriver d;
  EXPECT_EQ(d.GetUnitsPerRevolution(), 1);
  EXPECT_EQ(d.StoredGear(), 1.0);
  // With 0 steps per revolution, a driver that was neither loaded nor configured converts a finite
  // distance to 0 steps.
  EXPECT_EQ(d.StoredMotorStepsPerRev(), 0);
  EXPECT_EQ(d.StoredCounterSize(), 0);
  EXPECT_FALSE(d.HasLSEnabledKey());
  EXPECT_EQ(d.GetSetupForm(), nullptr);
  EXPECT_EQ(d.GetAxis(), nullptr);
}

// The expected count is value x gear x stepsPerRev / unitsPerRev. The division is left out when
// unitsPerRev is 0, and a result that is not finite or does not fit an int gives 0.
struct StepCase {
  double value;
  double gear;
  int stepsPerRev;
  int unitsPerRev;
  int expected;
};

class MotorDriverToSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(MotorDriverToSteps, FollowsTheUnitToStepRule) {
  const StepCase& c = GetParam();
  FakeMotorDriver d;
  d.Configure(c.gear, c.stepsPerRev);
  d.SetUnitsPerRevolution(c.unitsPerRev);
  EXPECT_EQ(d.ToSteps(c.value), c.expected);
}

// Results are rounded, not cut: -0.999 gives -1, while 0.0049 x 100 = 0.49 gives 0. The row with
// 1e12 x 400 lies far beyond an int and so gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotorDriverToSteps,
    ::testing::Values(StepCase{2.5, 1.0, 400, 1, 1000}, StepCase{10.0, 2.0, 400, 360, 22},
                      StepCase{-10.0, 2.0, 400, 360, -22}, StepCase{10.0, 2.0, 400, 0, 8000},
                      StepCase{0.0049, 1.0, 100, 1, 0}, StepCase{-0.999, 1.0, 1, 1, -1},
                      StepCase{0.29, 1.0, 100, 1, 29},  // 28.999999999999996 as a double product
                      StepCase{1e12, 1.0, 400, 1, 0},
                      StepCase{std::numeric_limits<double>::quiet_NaN(), 1.0, 400, 1, 0},
                      StepCase{std::numeric_limits<double>::infinity(), 1.0, 400, 1, 0}));

TEST(MotorDriver, WriteParametersWritesOnlyWhatDiffersAndCountsFailedWrites) {
  FakeMotorDriver d;
  d.StoreDirectionSettings(3);
  d.StoreEncoderWindowSize(10);
  d.StoreBLSDistance(0);
  d.StoreNormalCurrent(0.5);
  // Window size now agrees at 10 and BLS distance at 0, which leaves direction settings (3 against
  // 0) and current (0.5 against 0.0) to be written.
  d.windowSize = 10;
  EXPECT_EQ(d.CompareParameters(), "DirectionSettings ");
  EXPECT_EQ(d.WriteParameters(), 0);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"DirectionSettings", "NormalCurrent"}));
  EXPECT_EQ(d.CompareParameters(), "");

  // A failed read is not counted; a failed write is, and the rest still goes out.
  d.calls.clear();
  d.StoreDirectionSettings(4);
  d.StoreEncoderWindowSize(11);
  d.StoreBLSDistance(20);
  // Without a readable current value no write is attempted: this name has no entry in failSet, so
  // an attempt would show up in calls.
  d.failGet["DirectionSettings"] = MotorDriver::kNoAnswer;
  d.failSet["WindowSize"] = MotorDriver::kBadParameter;
  EXPECT_EQ(d.WriteParameters(), -1);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"BLS"}));
  EXPECT_EQ(d.blsDistance, 20);
}

TEST(MotorDriver, LimitSwitchesAreLeftAloneWithoutTheKey) {
  FakeMotorDriver d;
  // No settings were loaded, so the LSEnabled key counts as absent and the locked state is not
  // treated as a difference.
  d.lockedLS = 'B';
  EXPECT_EQ(d.WriteParameters(), 0);
  EXPECT_TRUE(d.calls.empty());
}

TEST(FactorMotors, NamesTheThreeTypesInOrder) {
  FactorMotors factory;
  ASSERT_EQ(factory.GetTypeNames()->Count(), 3);
  EXPECT_EQ(factory.Get(0), "QSD");
  EXPECT_EQ(factory.Get(1), "Nanotec");
  EXPECT_EQ(factory.Get(2), "Servo");
}

TEST(FactorMotors, RefusesUnknownAndUnavailableTypesWithAReason) {
  FactorMotors factory;
  int pagesMade = 0;
  // Counts its calls to show that a refused type does not get as far as a page.
  FactorMotors::SetSetupFormCreator([&](int) {
    ++pagesMade;
    return NoMotorSetupForm();
  });
  AnsiString error;
  EXPECT_EQ(factory.CreateMotor(3, &error), nullptr);
  EXPECT_EQ(error, "Unknown motor driver type 3");
  EXPECT_EQ(factory.CreateMotor(-1, &error), nullptr);
  // Types 1 and 2 have names but no registered driver, so their message differs from the one for
  // an unknown number.
  EXPECT_EQ(factory.CreateMotor(1, &error), nullptr);
  EXPECT_EQ(error, "Motor driver Nanotec (type 1) is not available in this build");
  EXPECT_EQ(factory.CreateMotor(2, &error), nullptr);
  EXPECT_EQ(error, "Motor driver Servo (type 2) is not available in this build");
  EXPECT_EQ(pagesMade, 0);
  EXPECT_EQ(factory.CreateSetupForm(3), nullptr);
  // The creator refers to the local pagesMade and must be gone before this function returns.
  FactorMotors::SetSetupFormCreator(nullptr);
}

}  // namespace

// A page of the user interface stands in here as a plain object.
class TMotorSetupForm : public MotorSetupPage {
 public:
  // The counter belongs to the caller, so it can still be read after the page has been destroyed.
  explicit TMotorSetupForm(int* deleted) : deleted_(deleted) {}
  ~TMotorSetupForm() override { ++*deleted_; }
  void SetMotor(MotorDriver*, Axis*) override {}
  void ShowValues() override {}

 private:
  int* deleted_;
};

namespace {

int g_pagesDeleted = 0;

TEST(FactorMotors, RegisteredDriverGetsItsPageWhichGoesWithTheDriver) {
  FactorMotors::RegisterDriver(MotorDriver::kQSD, [] { return new FakeMotorDriver; });
  FactorMotors::SetSetupFormCreator([](int type) {
    EXPECT_EQ(type, 0);
    // The deleter travels with the pointer and deletes through the base type, which relies on the
    // virtual destructor of MotorSetupPage.
    return MotorSetupFormPtr(new TMotorSetupForm(&g_pagesDeleted), [](MotorSetupPage* f) { delete f; });
  });
  FactorMotors factory;
  // A successful creation must clear text left by an earlier failure.
  AnsiString error = "stale";
  MotorDriver* driver = factory.CreateMotor(0, &error);
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(driver->TypeName(), "Fake");
  EXPECT_NE(driver->GetSetupForm(), nullptr);
  driver->SetSetupForm(MotorSetupFormPtr(new TMotorSetupForm(&g_pagesDeleted), [](MotorSetupPage* f) { delete f; }));
  EXPECT_EQ(g_pagesDeleted, 1);  // the page attached before is dropped
  // The caller owns the driver, while the driver owns its page, so this one delete removes both.
  delete driver;
  EXPECT_EQ(g_pagesDeleted, 2);

  // Headless: no page creator, no page.
  FactorMotors::SetSetupFormCreator(nullptr);
  driver = factory.CreateMotor(0);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetSetupForm(), nullptr);
  delete driver;
  // Registering nullptr makes type 0 unavailable again, so no later test finds the fake there.
  FactorMotors::RegisterDriver(MotorDriver::kQSD, nullptr);
  EXPECT_EQ(factory.CreateMotor(0), nullptr);
}

}  // namespace
