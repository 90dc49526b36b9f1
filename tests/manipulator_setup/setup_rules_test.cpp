// The setup windows' rules without a window: limits, the counter range and the position window,
// the names axes may take, the dependences offered (never a loop), the Zalar reach, the pages
// shown per mode, the compensation parameters by row, and what the loader refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/setup/compensation_parameters.h"
#include "drivers/manipulator/ui/setup/dependence_rules.h"
#include "drivers/manipulator/ui/setup/limit_rules.h"
#include "drivers/manipulator/ui/setup/name_rules.h"
#include "drivers/manipulator/ui/setup/setup_pages.h"
#include "drivers/manipulator/ui/setup/zalar_reach.h"
#include "framework/tzminifile.h"

namespace {

constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kInt32Min = std::numeric_limits<int32_t>::min();

TEST(LimitRules, MinimumAndMaximumStayOrdered) {
  struct Case {
    double entered, other, expected;
    bool max;
  } cases[] = {
      {5.0, 2.0, 5.0, true},   {1.0, 2.0, 2.0, true},  // a maximum below its minimum becomes the minimum
      {1.0, 2.0, 1.0, false},  {3.0, 2.0, 2.0, false},  // a minimum above its maximum becomes the maximum
      {-1.0, 2.0, 0.0, false},                          // and is never negative
  };
  for (const Case& c : cases) {
    const double got = c.max ? LimitRules::EnteredMax(c.entered, c.other) : LimitRules::EnteredMin(c.entered, c.other);
    EXPECT_DOUBLE_EQ(got, c.expected) << c.entered << (c.max ? " as max" : " as min") << " against " << c.other;
  }
}

TEST(LimitRules, CounterRangeInSixtyFourBits) {
  struct Case {
    double gear;
    int steps;
    double units;
    int64_t range;
  } cases[] = {
      {20.0, 400, 1.0, 2097},                // a linear axis of 400 steps, gear 20
      {90.0, 200, 360.0, 335544},            // a rotary axis of 200 steps, gear 90
      {0.0, 400, 1.0, 2097},                 // no gear: the fallback
      {1.0, 0, 1.0, 2097},                   // no steps: the fallback
      {1e-6, 400, 1.0, 41943037500},         // a small gear spans far beyond 32 bits
      {1e-300, 400, 1.0, std::numeric_limits<int64_t>::max()},  // held within 64 bits
      {std::numeric_limits<double>::infinity(), 400, 1.0, 2097},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LimitRules::CounterRange(c.gear, c.steps, c.units), c.range) << "gear " << c.gear << " steps " << c.steps;
}

TEST(LimitRules, PositionWindow) {
  struct Case {
    double entered, other;
    int64_t range;
    double value, bound;
    bool max;
  } cases[] = {
      {5000.0, 0.0, 2097, 2097.0, 2097.0, true},      // beyond the counter: clamped to hi
      {10.0, 10.0, 2097, 10.001, 2107.0, true},        // equal to Min: just above it
      {100.0, -5.7, 1000, 100.0, 994.0, true},         // hi = trunc(994.3)
      {1e9, 0.0, 41943037500, 1e9, kInt32Max, true},   // a small gear's hi is clamped, not wrapped
      {5.0, 0.0, std::numeric_limits<int64_t>::max(), 5.0, kInt32Max, true},
      {5.0, 0.0, 0, 0.001, 0.0, true},                 // a counter shorter than the gap: Max stays above Min
      {12.0, 10.0, 2097, 9.999, -2087.0, false},       // Min at or above Max: just below it
      {-5000.0, 0.0, 2097, -2097.0, -2097.0, false},   // beyond the counter: clamped to lo
      {-1e9, 10.0, 41943037500, -1e9, kInt32Min, false},
  };
  for (const Case& c : cases) {
    const LimitRules::Window w = c.max ? LimitRules::EnteredPositionMax(c.entered, c.other, c.range)
                                       : LimitRules::EnteredPositionMin(c.entered, c.other, c.range);
    EXPECT_NEAR(w.value, c.value, 1e-9) << c.entered << (c.max ? " as max" : " as min") << " range " << c.range;
    EXPECT_DOUBLE_EQ(w.bound, c.bound) << c.entered << " range " << c.range;
  }
}

// The loader takes every value a key's type takes, however far beyond a setup page's range (the
// pages clamp entries, a file keeps what it holds); it refuses only what cannot load safely, naming
// the key: a number that is not finite, a count beyond 32 bits, an address or group no frame
// carries, a time-out a stop would wait out, more axes than a manipulator holds.
TEST(ConfigRules, TheLoaderRefusesOnlyWhatCannotLoadSafely) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("loader_values_" + std::to_string(::getpid()) + ".ini");
  auto refusal = [&](const std::string& manipulator, const std::string& axis, const std::string& more = "") {
    {
      std::ofstream file(path, std::ios::trunc);
      // The keys a case gives stand in for these, each once.
      const std::string count = manipulator.find("AxesCount=") == std::string::npos ? "AxesCount=1\n" : "";
      const std::string name = axis.find("Name=") == std::string::npos ? "Name=X\n" : "";
      file << "[Manipulator]\n" << count << manipulator << "[Axis0]\n" << name << axis << more;
    }
    TZMIniFile ini(path.string(), TZMIniFile::Access::ReadOnly);
    return ConfigCheck::Check(&ini, {});
  };
  struct Case {
    std::string manipulator, axis, more;
    const char* refused;  // the key the refusal names; null when the file loads
  } cases[] = {
      // Beyond every page's range, and loaded.
      {"PortTCP=1024\n", "", "", nullptr},
      {"PortTCP=70000\n", "", "", nullptr},
      {"AxesCount=-3\n", "", "", nullptr},
      {"", "Gear=0\n", "", nullptr},
      {"", "Gear=-20\nMotorStepsPerRev=0\nVelocity=-5\n", "", nullptr},
      {"", "FactorDependency=200\nEncoderNumerator=2000\nEncoderDenominator=-7\n", "", nullptr},
      {"", "BLSCalibration=-5.5\nCounterSize=-5\nMotorStepsPerRev=200000000\n", "", nullptr},
      {"", "MinPosition=10\nMaxPosition=-10\nMinVelocity=5\nMaxVelocity=1\nMaxAcceleration=1e12\n", "", nullptr},
      {"", "CurrentNormalMax=1000\nNormalCurrent=-1\nDeltaRange=-1\nCalibrationVelocity=1e20\n", "", nullptr},
      {"", "MotorDriverType=99\nAxisPortNo=2147483647\nProtocolTimeOut=-5\nCountAxisDependence=100000\n", "", nullptr},
      {"", "", "[XForward backlash elimination]\nBacklash=150\n", nullptr},
      {"", "MotorDeviceAddress=255\nMotorLogicalGroup=0\nProtocolTimeOut=60000\n", "", nullptr},
      // What cannot load safely.
      {"", "Gear=nan\n", "", "Gear"},
      {"CenterSamplePosX=inf\n", "", "", "CenterSamplePosX"},
      {"", "", "[XBackward backlash elimination]\nBacklash=1e999\n", "Backlash"},
      {"", "MotorStepsPerRev=3e9\n", "", "MotorStepsPerRev"},
      {"", "BLSCalibration=-3e9\n", "", "BLSCalibration"},
      {"", "Gear=1\nMotorStepsPerRev=400\nBLSDistance=6e6\n", "", "BLSDistance"},
      {"", "MotorDeviceAddress=256\n", "", "MotorDeviceAddress"},
      {"", "MotorLogicalGroup=-1\n", "", "MotorLogicalGroup"},
      {"", "ProtocolTimeOut=60001\n", "", "ProtocolTimeOut"},
      {"AxesCount=65\n", "", "", "AxesCount"},
      {"", "Name=X\xff\n", "", "Name"},
      {"", "CountAxisDependence=1\nAxisDependence0=X\n", "", "AxisDependence0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manipulator + c.axis + c.more);
    const std::string why = refusal(c.manipulator, c.axis, c.more);
    if (c.refused == nullptr) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.refused), std::string::npos) << why;
    }
  }
  std::filesystem::remove(path);
}

// The axis a file leaves unable to move is told by the key that makes it so.
TEST(ConfigRules, AnAxisThatCannotMoveIsToldByItsKey) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("immovable_" + std::to_string(::getpid()) + ".ini");
  struct Case {
    const char* keys;
    const char* told;  // empty when the axis moves
  } cases[] = {
      {"", "key Gear is missing: the axis cannot move (every move would run at 0 steps per second)"},
      {"Gear=0\n", "key Gear is 0: the axis cannot move (every move would run at 0 steps per second)"},
      {"Gear=1\nMotorStepsPerRev=0.7\n",
       "key MotorStepsPerRev is 0.7: the axis cannot move (every move would run at 0 steps per second)"},
      {"Gear=1\n", ""},
      {"Gear=-2\nMotorStepsPerRev=-400\n", ""},
  };
  for (const Case& c : cases) {
    {
      std::ofstream file(path, std::ios::trunc);
      file << "[Axis0]\nName=X\n" << c.keys;
    }
    TZMIniFile ini(path.string(), TZMIniFile::Access::ReadOnly);
    EXPECT_EQ(ConfigCheck::Immovable(&ini, "Axis0"), c.told) << c.keys;
  }
  std::filesystem::remove(path);
}

TEST(NameRules, AxisNamesStayUnique) {
  LinearAxis x, linear, linear2;
  x.SetName("X");
  linear.SetName("Linear");
  std::vector<Axis*> axes{&x};
  EXPECT_EQ(NameRules::UniqueAxisName("Linear", axes), "Linear");
  axes.push_back(&linear);
  EXPECT_EQ(NameRules::UniqueAxisName("Linear", axes), "Linear 2");
  linear2.SetName("Linear 2");
  axes.push_back(&linear2);
  EXPECT_EQ(NameRules::UniqueAxisName("Linear", axes), "Linear 3");
  EXPECT_TRUE(NameRules::IsAxisNameUsed("X", axes));
  EXPECT_FALSE(NameRules::IsAxisNameUsed("x", axes));  // exact comparison

  EXPECT_FALSE(NameRules::AxisNameProblem("Tilt"));
  EXPECT_TRUE(NameRules::AxisNameProblem(""));
  EXPECT_TRUE(NameRules::AxisNameProblem("   "));
  EXPECT_FALSE(NameRules::AxisNameProblem(std::string(64, 'a')));
  EXPECT_TRUE(NameRules::AxisNameProblem(std::string(65, 'a')));  // an axis keeps 64
  EXPECT_TRUE(NameRules::CompensationConfigProblem(""));
  EXPECT_TRUE(NameRules::CompensationConfigProblem(" "));
  EXPECT_FALSE(NameRules::CompensationConfigProblem("Sample A"));
}

// Axes A..F with their links, no threads started.
class Dependences : public ::testing::Test {
 protected:
  Dependences() {
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
      axes_.push_back(std::make_unique<LinearAxis>());
      axes_.back()->SetName(name);
      all_.push_back(axes_.back().get());
    }
  }
  Axis* operator[](char name) { return all_[size_t(name - 'A')]; }
  void Link(char master, char dependant) { (*this)[master]->ConnectObject((*this)[dependant]); }
  std::string Names(const std::vector<Axis*>& axes) {
    std::string s;
    for (Axis* a : axes) s += a->GetName();
    return s;
  }
  std::string Shape(const std::vector<DependenceRules::Node>& nodes) {
    std::string s;
    for (const auto& n : nodes) {
      s += n.axis->GetName();
      if (!n.children.empty()) s += "(" + Shape(n.children) + ")";
    }
    return s;
  }

  std::vector<std::unique_ptr<LinearAxis>> axes_;
  std::vector<Axis*> all_;
};

TEST_F(Dependences, TreeListsADependantAtTheTopAndUnderEachMaster) {
  Link('A', 'B');
  Link('B', 'C');
  Link('D', 'C');
  EXPECT_EQ(Shape(DependenceRules::Tree(all_)), "A(B(C))B(C)CD(C)EF");
}

TEST_F(Dependences, AccessListOffersOnlyAxesThatCannotCloseALoop) {
  Link('A', 'B');
  Link('B', 'C');
  Link('E', 'C');  // C has two masters; the last one, E, is its top by the set order
  EXPECT_EQ(DependenceRules::TopMaster((*this)['C'])->GetName(), std::string("E"));
  // For C: A leads to C through B, E is C's top; D and F are free.
  EXPECT_EQ(Names(DependenceRules::AccessCandidates((*this)['C'], all_)), "DF");
  // For B: its own top A is out, C has a master; E reaches B's dependant C but not B: offered.
  EXPECT_EQ(Names(DependenceRules::AccessCandidates((*this)['B'], all_)), "DEF");
  // For A: nothing that depends on anything, and not A itself.
  EXPECT_EQ(Names(DependenceRules::AccessCandidates((*this)['A'], all_)), "DEF");
  EXPECT_EQ(Names(DependenceRules::AccessCandidates(nullptr, all_)), "");
  // Every offer keeps the links free of loops.
  for (Axis* shown : all_)
    for (Axis* offered : DependenceRules::AccessCandidates(shown, all_))
      EXPECT_FALSE(DependenceRules::Reaches(offered, shown)) << offered->GetName() << " offered to " << shown->GetName();
  EXPECT_EQ(Names(DependenceRules::Dependants((*this)['B'])), "C");
  EXPECT_EQ(Names(DependenceRules::Masters((*this)['C'])), "BE");
}

TEST(ZalarReach, TheSweepMustFitEveryTranslationAxis) {
  EXPECT_DOUBLE_EQ(ZalarReach::Sweep(49.0, 0.0, 0.0), 98.0);
  EXPECT_DOUBLE_EQ(ZalarReach::Sweep(3.0, 4.0, 1.0), 12.0);
  EXPECT_TRUE(ZalarReach::Reachable(98.0, {100.0}));
  EXPECT_FALSE(ZalarReach::Reachable(100.0, {100.0}));  // strictly wider
  EXPECT_FALSE(ZalarReach::Reachable(98.0, {100.0, 50.0}));
  EXPECT_FALSE(ZalarReach::Reachable(0.0, {}));  // no translation axis: nothing is reachable
}

// Each compensation row reaches its own parameter on the manipulator and on its main axis, and no
// other; the three rows an axis gives name the axis the manipulator keeps for them.
TEST(CompensationParameters, EachRowSetsItsOwnParameterTwiceAndNamesItsAxis) {
  using namespace CompensationParameters;
  struct Case {
    Row row;
    double (Manipulator::*onManipulator)();
    const char* axis;
  } cases[kRowCount] = {{kX0, &Manipulator::GetCompensationX0, "Stage X"},
                        {kY0, &Manipulator::GetCompensationY0, "Stage Y"},
                        {kTheta0, &Manipulator::GetCompensationTeta0, "Turn"},
                        {kThickness, &Manipulator::GetSimpleThiskness, ""}};
  Manipulator manipulator;
  LinearAxis main;
  manipulator.SetCompensationXName("Stage X");
  manipulator.SetCompensationYName("Stage Y");
  manipulator.SetCompensationTetaName("Turn");
  for (int r = 0; r < kRowCount; ++r) Set(&manipulator, &main, cases[r].row, 0.0);
  for (const Case& c : cases) {
    const double value = 10.0 + int(c.row);
    Set(&manipulator, &main, c.row, value);
    for (const Case& other : cases) {
      const double expected = other.row <= c.row ? 10.0 + int(other.row) : 0.0;
      EXPECT_EQ((manipulator.*other.onManipulator)(), expected) << "row " << c.row << ", read " << other.row;
      EXPECT_EQ(Stored(&main, other.row), expected) << "row " << c.row << ", read " << other.row;
    }
    EXPECT_EQ(AxisName(&manipulator, c.row), c.axis);
  }
}

TEST(SetupPages, ShownPerMode) {
  using P = SetupPages::Page;
  using V = std::vector<P>;
  EXPECT_EQ(SetupPages::Shown(false, false, true), V{P::kUser});
  EXPECT_EQ(SetupPages::Shown(false, true, true), (V{P::kUser, P::kAxis, P::kMotor, P::kDependence}));
  EXPECT_EQ(SetupPages::Shown(true, false, true), (V{P::kZalar, P::kCompensation}));
  EXPECT_EQ(SetupPages::Shown(true, true, false), (V{P::kZalar, P::kCompensation}));
  EXPECT_EQ(SetupPages::Shown(true, true, true), (V{P::kZalar, P::kCompensation, P::kServer}));
}

}  // namespace
