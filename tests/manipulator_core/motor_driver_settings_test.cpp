/*
 * Loads small configuration files into a FakeMotorDriver and checks the Stored values that result,
 * then follows the limit switch setting through comparing and writing. The fixture gives each test
 * a temporary folder; Write replaces the file at path_, and LoadSettings takes one named section
 * from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_motor_driver.h"
#include "tests/support/file_text.h"

namespace {

class MotorDriverSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
    // unique name keeps parallel runs apart.
    std::string pattern = (std::filesystem::temp_directory_path() / "manip-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/stage.zcf";
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // test loads it. Binary mode keeps the line ends as given.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() {
    return test_files::ReadWholeFile(path_);
  }

  std::string dir_;
  std::string path_;
};

TEST_F(MotorDriverSettings, ReadsTheAxisSectionThroughTheUnitToStepRule) {
  Write(
      "[Axis Phi]\r\n"
      "Gear=2\r\n"
      "MotorStepsPerRev=400.9\r\n"
      "DirectionSettings=5\r\n"
      "BLSDistance=10\r\n"
      "FLSDistance=-10\r\n"
      "FVelocityLS=0,5\r\n"
      "UseEncoder=1\r\n"
      "EncoderWindowSize=1.8\r\n"
      "EncoderNumerator=3\r\n"
      "EncoderDenominator=4\r\n"
      "Acceleration=0.00025\r\n"
      "Deceleration=0,00015\r\n"
      "LSEnabled=1\r\n"
      "CounterSize=1000000\r\n"
      "MotionCurrent=1.5\r\n"
      "NormalCurrent=0.25\r\n"
      "BehaviurLS=2\r\n"
      "[Axis Z]\r\n"
      "Gear=99\r\n");
  FakeMotorDriver d;
  // Has to come before the load, which divides by this number when it turns distances into steps.
  d.SetUnitsPerRevolution(360);
  ASSERT_EQ(d.LoadSettings(path_, "Axis Phi"), 0);
  EXPECT_EQ(d.StoredGear(), 2.0);
  // The fraction is dropped; rounding would give 401.
  EXPECT_EQ(d.StoredMotorStepsPerRev(), 400);
  EXPECT_EQ(d.StoredDirectionSettings(), 5);
  EXPECT_EQ(d.StoredBLSDistance(), 22);  // 10 x 2 x 400 = 8000, / 360
  EXPECT_EQ(d.StoredFLSDistance(), -22);
  // The comma in 0,5 counts as a decimal point: 0.5 x 2 x 400 = 400, and 400 / 360 = 1.11 gives 1.
  EXPECT_EQ(d.StoredFVelocityLS(), 1);  // 400 / 360
  EXPECT_TRUE(d.StoredUseEncoder());
  EXPECT_EQ(d.StoredEncoderWindowSize(), 4);  // 1440 / 360
  EXPECT_EQ(d.StoredEncoderNumerator(), 3);
  EXPECT_EQ(d.StoredEncoderDenominator(), 4);
  EXPECT_DOUBLE_EQ(d.StoredAcceleration(), 0.0002);  // ties go to even
  EXPECT_DOUBLE_EQ(d.StoredDeceleration(), 0.0001);
  EXPECT_TRUE(d.StoredLSEnabled());
  EXPECT_TRUE(d.HasLSEnabledKey());
  EXPECT_EQ(d.StoredCounterSize(), 1000000);
  EXPECT_EQ(d.StoredMotionCurrent(), 1.5);
  EXPECT_EQ(d.StoredNormalCurrent(), 0.25);
  EXPECT_EQ(d.StoredBehaviurLS(), 2);
  // The store writes the file back whole: nothing is lost.
  EXPECT_NE(Read().find("Gear=99"), std::string::npos);
  EXPECT_NE(Read().find("BehaviurLS=2"), std::string::npos);
}

TEST_F(MotorDriverSettings, ASectionWithoutMotorKeysGivesTheDefaults) {
  Write("[Axis X]\r\nName=Axis X\r\n");
  FakeMotorDriver d;
  // A value set beforehand shows that loading overwrites it even when the section lacks the key.
  d.StoreBLSDistance(77);
  ASSERT_EQ(d.LoadSettings(path_, "Axis X"), 0);
  // A missing Gear loads as 0, unlike the 1.0 of a driver that has loaded nothing.
  EXPECT_EQ(d.StoredGear(), 0.0);
  EXPECT_EQ(d.StoredMotorStepsPerRev(), 400);
  EXPECT_EQ(d.StoredBLSDistance(), 0);  // gear 0: every converted distance is 0
  EXPECT_EQ(d.StoredCounterSize(), 2147483647);
  EXPECT_DOUBLE_EQ(d.StoredAcceleration(), 0.1);
  EXPECT_DOUBLE_EQ(d.StoredDeceleration(), 0.1);
  EXPECT_EQ(d.StoredEncoderNumerator(), 1);
  EXPECT_EQ(d.StoredEncoderDenominator(), 1);
  EXPECT_FALSE(d.HasLSEnabledKey());
  EXPECT_FALSE(d.StoredLSEnabled());
}

TEST_F(MotorDriverSettings, AMissingFileChangesNothing) {
  FakeMotorDriver d;
  d.StoreBLSDistance(77);
  // The result 1 means nothing was loaded: the distance set before stays at 77 and the gear at its
  // initial 1.0.
  EXPECT_EQ(d.LoadSettings(dir_ + "/absent.zcf", "Axis X"), 1);
  EXPECT_EQ(d.LoadSettings("", "Axis X"), 1);
  EXPECT_EQ(d.LoadSettings(dir_, "Axis X"), 1);  // a folder is no configuration file
  EXPECT_EQ(d.StoredBLSDistance(), 77);
  EXPECT_EQ(d.StoredGear(), 1.0);
  // The failed load must not leave a new file behind either.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/absent.zcf"));
}

TEST_F(MotorDriverSettings, OutOfRangeDistancesGiveZeroSteps) {
  Write("[A]\nGear=1\nMotorStepsPerRev=1e30\nBLSDistance=1e300\n");
  FakeMotorDriver d;
  ASSERT_EQ(d.LoadSettings(path_, "A"), 0);
  // 1e30 does not fit an int and becomes 0, and that alone makes the distance 1e300 x 1 x 0 = 0.
  EXPECT_EQ(d.StoredMotorStepsPerRev(), 0);
  EXPECT_EQ(d.StoredBLSDistance(), 0);
}

TEST_F(MotorDriverSettings, WriteParametersWithTheKeyEnablesLockedSwitches) {
  Write("[A]\nLSEnabled=1\n");
  FakeMotorDriver d;
  ASSERT_EQ(d.LoadSettings(path_, "A"), 0);
  // The keys missing from the section load as values equal to the fake's zeros, so the locked
  // switch is the one difference and EnableLS the one write.
  d.lockedLS = 'B';
  d.directionSettings = 0;
  EXPECT_EQ(d.CompareParameters(), "Limit switch ");
  EXPECT_EQ(d.WriteParameters(), 0);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"EnableLS"}));
  EXPECT_EQ(d.CompareParameters(), "");

  // A key with the value 0 is not the same as no key: it asks for the switches to be disabled.
  Write("[A]\nLSEnabled=0\n");
  ASSERT_EQ(d.LoadSettings(path_, "A"), 0);
  d.calls.clear();
  d.lockedLS = 'F';
  d.failSet["DisableLS"] = MotorDriver::kNoAnswer;
  EXPECT_EQ(d.WriteParameters(), -1);
  // The planned DisableLS failure is still in place, so a result of 0 proves that no write was
  // attempted.
  d.lockedLS = 'O';  // both locked already: nothing to do
  EXPECT_EQ(d.WriteParameters(), 0);
}

}  // namespace
