// The step rules every count a controller gets goes by: the 32-bit edges of a distance and a speed,
// the ramp word and the speed read back, the axis keeping its counts by them, and the loader
// refusing a file whose velocity moves no whole step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "framework/tzminifile.h"

namespace {

// One rule for every count a controller gets: a distance rounds half away from zero, a speed is cut
// to whole steps per second, and neither is ever wrapped past the 32-bit counter.
TEST(StepRules, ThirtyTwoBitEdges) {
  constexpr std::optional<int32_t> kRefused;
  struct Case {
    double gear, stepsPerRev, units, value;
    std::optional<int32_t> steps, rate;
  } cases[] = {
      {1, 1, 1, 2147483647.0, 2147483647, 2147483647},                 // the largest count
      {1, 1, 1, 2147483647.4, 2147483647, 2147483647},
      {1, 1, 1, 2147483647.5, kRefused, 2147483647},                   // rounds one past
      {1, 1, 1, 2147483648.0, kRefused, kRefused},                     // one past
      {1, 1, 1, -2147483648.0, -2147483647 - 1, -2147483647 - 1},      // the smallest count
      {1, 1, 1, -2147483648.4, -2147483647 - 1, -2147483647 - 1},
      {1, 1, 1, -2147483648.5, kRefused, -2147483647 - 1},
      {1, 1, 1, -2147483649.0, kRefused, kRefused},
      {1, 400, 1, 5368709.0, 2147483600, 2147483600},
      {1, 400, 1, 5368710.0, kRefused, kRefused},
      {1, 400, 1, -5368709.0, -2147483600, -2147483600},
      {1, 400, 1, -5368710.0, kRefused, kRefused},
      {100000000, 400, 1, 1000000.0, kRefused, kRefused},             // a large gear
      {1, -400, 1, -5368709.0, 2147483600, 2147483600},               // a negative resolution turns the sign
      {1, -400, 1, 5368710.0, kRefused, kRefused},
      {-2.5, 400, 1, 2.5, -2500, -2500},
      {90, 200, 360, 360.0, 18000, 18000},                             // a rotary axis turns 360 units
      {1, 400, 0, 1.5, 600, 600},                                      // no units per revolution: no division
      {0, 400, 1, 1e300, 0, 0},                                        // zero gear: no step at all
      {1, 0, 1, 5.0, 0, 0},
      {1e300, 400, 1, 1e300, kRefused, kRefused},                      // no overflow on the way
      {1, 1, 1, std::numeric_limits<double>::quiet_NaN(), kRefused, kRefused},
      {1, 1, 1, -std::numeric_limits<double>::infinity(), kRefused, kRefused},
  };
  for (const Case& c : cases) {
    const StepRules rules(c.gear, c.stepsPerRev, c.units);
    const std::string row = std::to_string(c.value) + " x gear " + std::to_string(c.gear) + " x " +
                            std::to_string(c.stepsPerRev) + " / " + std::to_string(c.units);
    EXPECT_EQ(rules.Steps(c.value), c.steps) << row;
    EXPECT_EQ(rules.Rate(c.value), c.rate) << row;
  }
}

// A stepper controller's ramp word and a speed read back convert by the same gear, steps and units
// per revolution; where gear x steps per revolution is 0 the division is left out, never lost.
TEST(StepRules, RampWordsAndSpeedsReadBack) {
  struct Case {
    double gear, stepsPerRev, units, ramp;
    long long word;  // the word cut from the exact quotient
  } cases[] = {
      {1, 400, 1, 10.0, 2500},                    // 1e7 / 10 / 400
      {20, 400, 1, 2.0, 625},
      {90, 200, 360, 1.0, 200000},                // a rotary axis: 360 units a turn
      {1, 400, 1, 0.0, 25000},                    // a ramp of 0 counts as 1e7
      {1, 0, 1, 2.0, 5000000},                    // no steps per revolution: no division
      {1, 400, 1, 8333.3333333333339, 2},         // 2.99999999999999998: not rounded up to 3
  };
  for (const Case& c : cases) {
    const StepRules rules(c.gear, c.stepsPerRev, c.units);
    EXPECT_EQ(static_cast<long long>(std::trunc(rules.RampWord(c.ramp))), c.word) << c.ramp;
  }
  EXPECT_DOUBLE_EQ(StepRules(1, 400, 1).RampOfWord(2500), 10.0);
  EXPECT_DOUBLE_EQ(StepRules(90, 200, 360).RampOfWord(200000), 1.0);
  EXPECT_EQ(StepRules(1, 400, 1).RampOfWord(0), 0.0);

  EXPECT_DOUBLE_EQ(StepRules(2, 400, 1).RateUnits(1000), 1.25);
  EXPECT_DOUBLE_EQ(StepRules(1, 400, 360).RateUnits(100), 90.0);
  EXPECT_DOUBLE_EQ(StepRules(0, 400, 2).RateUnits(7), 14.0);  // as the distance would be 0
  EXPECT_EQ(StepRules(0, 400, 2).Units(7), 0.0);
}

// The axis converts by the same rules, and names the first value it keeps whose steps do not fit,
// each by the rule of its kind.
TEST(StepRules, TheAxisKeepsItsCountsByTheRules) {
  LinearAxis axis;
  axis.SetMotorStepsPerRev(1);
  axis.SetGear(1.0);
  for (const double value : {2147483647.4, 2147483647.5, -2147483648.5, 0.29}) {
    int steps = 0;
    const std::optional<int32_t> expected = axis.GetStepRules().Steps(value);
    EXPECT_EQ(axis.ToSteps(value, &steps) == 0, expected.has_value()) << value;
    if (expected) {
      EXPECT_EQ(steps, *expected) << value;
    }
  }
  ASSERT_EQ(axis.SetBLSDistance(12.0), 0);
  axis.SetFVelocityLS(2147483647.7);  // a speed cut to whole steps per second still fits
  const StepRules rules = axis.GetStepRules();
  EXPECT_FALSE(rules.FirstUncountable(axis.KeptInSteps(100.0, -100.0)));
  const auto refused = [&](double max, double min) {
    const std::optional<StepRules::Kept> k = rules.WithGear(400.0).FirstUncountable(axis.KeptInSteps(max, min));
    return k ? std::string(k->field) : std::string();
  };
  EXPECT_EQ(refused(1.0, 0.0), StepRules::kVelocityField);
  EXPECT_EQ(refused(1e7, 0.0), StepRules::kPositionMaxField);
  EXPECT_EQ(refused(1.0, -1e7), StepRules::kPositionMinField);
  ASSERT_EQ(axis.SetFLSDistance(6e6), 0);
  EXPECT_EQ(refused(1.0, 0.0), StepRules::kForwardField);
}

// Whatever step rate a file gives, it loads: a velocity with no whole step per second, a negative
// resolution or gear (which turns the direction). Only an axis no velocity moves (gear or steps per
// revolution 0) is told, by that key.
TEST(StepRules, TheLoaderTakesEveryStepRateAndTellsAnAxisNoVelocityMoves) {
  struct Case {
    const char* gear;
    const char* stepsPerRev;
    const char* velocity;
  } cases[] = {{"1", "400", "1"}, {"0", "400", "1"}, {"1", "0", "1"}, {"-1", "400", "1"}, {"1", "-400", "1"},
               {"0.001", "400", "1"}, {"0.0025", "400", "1"}, {"0.0025", "-400", "1"}};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("step_rules_" + std::to_string(::getpid()) + ".ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("gear ") + c.gear + " steps " + c.stepsPerRev);
    {
      std::ofstream file(path, std::ios::trunc);
      file << "[Manipulator]\nAxesCount=1\n[Axis0]\nName=X\nGear=" << c.gear << "\nMotorStepsPerRev=" << c.stepsPerRev
           << "\nVelocity=" << c.velocity << "\n";
    }
    TZMIniFile ini(path.string(), TZMIniFile::Access::ReadOnly);
    EXPECT_EQ(ConfigCheck::Check(&ini, {}), "");
    const StepRules rules(std::stod(c.gear), std::stod(c.stepsPerRev), 1.0);
    const bool anyVelocityMoves = rules.Exact(1.0) != 0.0;
    const std::string told = ConfigCheck::Immovable(&ini, "Axis0");
    EXPECT_EQ(told.empty(), anyVelocityMoves) << told;
    if (!anyVelocityMoves) {
      EXPECT_EQ(told.rfind(std::stod(c.gear) == 0 ? "key Gear is 0" : "key MotorStepsPerRev is 0", 0), 0u);
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
