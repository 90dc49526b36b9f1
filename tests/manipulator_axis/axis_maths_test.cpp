// The arithmetic of the axis without a controller: range folding, backlash planning, the master's
// backlash cover, the compensation of a rotation and the Zalar transform.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <stdlib.h>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/manipulator/object_zalar.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "framework/tzminifile.h"

namespace {

// One position to fold, with the axis settings that decide the fold and the three results it must
// leave behind.
struct FoldCase {
  bool rotary;
  // The hysteresis delta applies outside both borders: a position beyond a border by less than
  // delta is returned as it is.
  double min, max, delta;
  double x;
  double folded;
  // Counts the whole ranges taken off x, negative below the minimum, so that x = folded + counter
  // * (max - min).
  int counter;
  bool error;
};

// Runs every case on a new axis, so neither a segment nor an error is carried over from the case
// before.
class AxisFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(AxisFold, FoldsWithHysteresisAndMarksLeavingTheRange) {
  const FoldCase& c = GetParam();
  std::unique_ptr<Axis> axis;
  if (c.rotary) {
    axis = std::make_unique<RotatoricAxis>();
  } else {
    axis = std::make_unique<LinearAxis>();
  }
  axis->SetMinPosition(c.min);
  axis->SetMaxPosition(c.max);
  axis->SetDeltaRange(c.delta);
  // A range error is raised only once the reference is valid; without this line the cases that
  // expect an error would fail.
  axis->SetRangeReferenceValid(true);
  // The fold has to come first, because the segment and the error read below are what this call
  // leaves in the axis.
  EXPECT_NEAR(axis->FoldIntoRange(c.x, false), c.folded, 1e-9);
  EXPECT_EQ(axis->GetPositionSegment(), c.counter);
  EXPECT_EQ(axis->GetErrorOutsideRange(), c.error);
}

// Worked through: -0.6 is beyond the 0.5 hysteresis, so 100 is added and the counter goes to -1.
// On the full circle 370 = 10 + 1 * 360 is an ordinary turn, while 200 = 20 + 1 * 180 leaves a
// range that is not a full circle and is an error. The last two rows have no positive width to
// fold by and return x unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisFold,
    ::testing::Values(FoldCase{false, 0, 100, 0.5, 100.2, 100.2, 0, false},  // near the border: kept
                      FoldCase{false, 0, 100, 0.5, 100.6, 0.6, 1, true},
                      FoldCase{false, 0, 100, 0.5, -0.3, -0.3, 0, false},
                      FoldCase{false, 0, 100, 0.5, -0.6, 99.4, -1, true},
                      FoldCase{false, 0, 100, 0.5, 50.0, 50.0, 0, false},
                      FoldCase{true, 0, 360, 1.0, 370.0, 10.0, 1, false},  // full circle counts turns
                      FoldCase{true, 0, 360, 1.0, -10.0, 350.0, -1, false},
                      FoldCase{true, 0, 180, 0.5, 200.0, 20.0, 1, true},   // not a full circle
                      FoldCase{false, 5, 5, 0.5, 123.0, 123.0, 0, false},  // empty range: one segment
                      FoldCase{false, 10, 0, 0.5, 3.0, 3.0, 0, false}));   // reversed range: no endless search

// Three separate conditions hold the range error back: folding for the display counter, range
// control switched off and a calibration in progress. Each is tried while the reference is valid,
// so a missing reference cannot be the cause.
TEST(AxisRange, TheDisplayCounterAndRangeControlOffNeverRaiseTheError) {
  LinearAxis axis;
  axis.SetDeltaRange(0.5);
  axis.SetRangeReferenceValid(true);
  // No limits are set, so the range a new axis starts with applies; 150 becomes 50 by taking off
  // one width of 100.
  EXPECT_DOUBLE_EQ(axis.FoldIntoRange(150.0, true), 50.0);
  EXPECT_FALSE(axis.GetErrorOutsideRange());
  axis.SetEnableControlRange(false);
  // Same position, now on the main counter: it is still folded with control off, only the error is
  // left out.
  EXPECT_DOUBLE_EQ(axis.FoldIntoRange(150.0, false), 50.0);
  EXPECT_FALSE(axis.GetErrorOutsideRange());
  // Range control goes back on first, so that the calibration alone makes SetErrorOutsideRange
  // refuse and return false.
  axis.SetEnableControlRange(true);
  axis.SetCalibrationInProgress(true);
  EXPECT_FALSE(axis.SetErrorOutsideRange(true));
  EXPECT_FALSE(axis.GetErrorOutsideRange());
}

// An axis without a valid reference cannot tell whether it has left its range, so a fold over two
// widths (250 to 50) passes without an error.
TEST(AxisRange, BeforeTheReferenceTheCountersFollowWithoutError) {
  LinearAxis axis;
  axis.SetDeltaRange(0.5);
  EXPECT_DOUBLE_EQ(axis.FoldIntoRange(250.0, false), 50.0);
  EXPECT_FALSE(axis.GetErrorOutsideRange());
  axis.ReadRangeReference();  // no controller: the position held is the reference
  EXPECT_TRUE(axis.IsRangeReferenceValid());
  // Taking the reference makes the present segment number 0, whatever the earlier fold had
  // counted.
  EXPECT_EQ(axis.GetPositionSegment(), 0);
}

// Follows three keys into the file to show which sections each write reaches: the range error and
// the calibration go to every section bearing the axis name, the constant direction to the first
// one only.
TEST(AxisRange, RangeErrorAndCalibrationAreRewrittenInTheConfigurationFile) {
  // A folder of its own: copies of this program run side by side (several build folders, ctest -j).
  std::string pattern = (std::filesystem::temp_directory_path() / "orvex-axis-keys-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so the pattern must be writable and
  // names the folder only after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string path = (dir / "m.zcf").string();
  {
    // The stream is closed at the end of this block, so the text is in the file before the axis
    // rewrites it. Binary mode keeps the line ends exactly as given.
    std::ofstream out(path, std::ios::binary);
    // Axis0 and Axis2 share the name X, which shows whether a write reaches both; Axis1 is named Y
    // and must stay untouched.
    out << "[Manipulator]\r\nAxesCount=3\r\n[Axis0]\r\nName=X\r\n[Axis1]\r\nName=Y\r\n[Axis2]\r\nName=X\r\n";
  }
  LinearAxis axis;
  // Name and path are both needed before the first write, since the sections are found by the axis
  // name.
  axis.SetName("X");
  axis.SetConfigPath(path);
  EXPECT_TRUE(axis.SetErrorOutsideRange(true));
  axis.SetCalibrated(true);
  axis.SaveDirectionConst(true);
  {
    TZMIniFile file(path);
    EXPECT_EQ(file.ReadString("Axis0", "ErrorOutsideRange", ""), "1");
    EXPECT_EQ(file.ReadString("Axis2", "ErrorOutsideRange", ""), "1");
    // The default "none" comes back only when the key is absent, so this tells a section never
    // written from one holding an empty value.
    EXPECT_EQ(file.ReadString("Axis1", "ErrorOutsideRange", "none"), "none");
    EXPECT_EQ(file.ReadString("Axis2", "Calibrated", ""), "1");
    EXPECT_EQ(file.ReadString("Axis0", "DirectionConst", ""), "1");
    EXPECT_EQ(file.ReadString("Axis2", "DirectionConst", "none"), "none");  // only the first section
  }
  // Clearing acts on the flag in memory and on the file, where the key stays and changes from 1 to
  // 0.
  axis.ClearErrorOutsideRange();
  EXPECT_FALSE(axis.GetErrorOutsideRange());
  {
    TZMIniFile file(path);
    EXPECT_EQ(file.ReadString("Axis0", "ErrorOutsideRange", ""), "0");
  }
  // A configuration that does not exist is not created by a key write.
  axis.SetConfigPath((dir / "missing.zcf").string());
  axis.SetCalibrated(false);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.zcf"));
  // After the folder is made only EXPECT checks follow, so a failed check still reaches this
  // clean-up.
  std::filesystem::remove_all(dir);
}

// One planning situation: the backlash type, the mode flags and the move, then whether an
// overshoot is planned and to which target.
struct PlanCase {
  int type;
  bool continuous, continuousDo, directionConst, followUp;
  double position, target;
  bool planned;
  // The target after planning: with the overshoot when one is planned, otherwise equal to target.
  double plannedTarget;
};

class AxisPlanBacklash : public ::testing::TestWithParam<PlanCase> {};

TEST_P(AxisPlanBacklash, PlansByTypeDirectionAndMode) {
  const PlanCase& c = GetParam();
  LinearAxis axis;
  // The two distances differ so that the planned target shows which was used: 5 - 0.5 = 4.5 for
  // type 1, 12 + 0.25 = 12.25 for type 2.
  axis.SetBacklashDistance(Axis::kBacklashForward, 0.5);
  axis.SetBacklashDistance(Axis::kBacklashBackward, 0.25);
  axis.SetContinuousMove(c.continuous);
  axis.SetBacklashType(c.type);
  axis.SetBacklashContinousDo(c.continuousDo);
  axis.SetDirectionConst(c.directionConst);
  // Position and target must both be in place before planning, which takes the direction of a
  // positioning move from their difference.
  axis.SetPosition(c.position);
  axis.SetTargetPosition(c.target);
  axis.PlanBacklash(c.followUp);
  EXPECT_EQ(axis.IsBacklashPlanned(), c.planned);
  // Done is the exact opposite of planned here: a move that needs no overshoot counts as finished
  // with its backlash at once.
  EXPECT_EQ(axis.IsBacklashDone(), !c.planned);
  EXPECT_DOUBLE_EQ(axis.GetTargetPosition(true), c.plannedTarget);
}

// Type 1 overshoots on downward moves, so the final approach goes up; type 2 is the mirror image.
// In continuous mode the constant direction decides instead of the target: with it false, type 1
// plans 12 - 0.5 = 11.5 although 12 lies above 10. A follow-up plan, or continuousDo left false,
// adds nothing in that mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisPlanBacklash,
    ::testing::Values(PlanCase{1, false, false, false, false, 10.0, 5.0, true, 4.5},
                      PlanCase{1, false, false, false, false, 10.0, 12.0, false, 12.0},
                      PlanCase{1, false, false, false, false, 10.0, 10.0005, false, 10.0005},  // near
                      PlanCase{2, false, false, false, false, 10.0, 12.0, true, 12.25},
                      PlanCase{2, false, false, false, false, 10.0, 5.0, false, 5.0},
                      PlanCase{0, false, false, false, false, 10.0, 5.0, false, 5.0},
                      PlanCase{1, true, true, false, false, 10.0, 12.0, true, 11.5},    // continuous
                      PlanCase{1, true, true, true, false, 10.0, 12.0, false, 12.0},
                      PlanCase{1, true, true, false, true, 10.0, 12.0, false, 12.0},    // follow-up, not near
                      PlanCase{2, true, true, true, false, 10.0, 5.0, true, 5.25},
                      PlanCase{2, true, true, true, true, 10.0, 5.0, false, 5.0},
                      PlanCase{2, true, false, true, false, 10.0, 5.0, false, 5.0}));

// Plans twice without a move between them. Both targets lie below 10, so each plan adds 0.5 and
// the offset ends at 1.0.
TEST(AxisBacklash, TheOffsetAccumulatesOverPlans) {
  LinearAxis axis;
  axis.SetBacklashType(Axis::kBacklashForward);
  axis.SetBacklashDistance(Axis::kBacklashForward, 0.5);
  axis.SetPosition(10.0);
  axis.SetTargetPosition(5.0);
  axis.PlanBacklash(false);
  axis.SetTargetPosition(3.0);
  axis.PlanBacklash(false);
  EXPECT_DOUBLE_EQ(axis.GetBacklashOffset(), 1.0);
  // Stopping drops the plan and marks the backlash as done, so no return leg is left waiting.
  axis.StopReaction(false);
  EXPECT_TRUE(axis.IsBacklashDone());
  EXPECT_FALSE(axis.IsBacklashPlanned());
}

// A master and a dependant with the same backlash type, and whether the master's overshoot already
// takes up the dependant's play.
struct CoverCase {
  bool masterForward;
  int type;
  double masterDistance, ownDistance, factor;
  bool covers;
};

class AxisBacklashCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(AxisBacklashCover, MasterCoversTheDependantWhenItsScaledBacklashIsEnough) {
  const CoverCase& c = GetParam();
  LinearAxis master;
  LinearAxis dependant;
  master.SetPosition(0.0);
  // Only the direction matters here; the sign of the target against position 0 provides it.
  master.SetTargetPosition(c.masterForward ? 10.0 : -10.0);
  master.SetBacklashType(c.type);
  dependant.SetBacklashType(c.type);
  // The distances are stored per type, so both axes get theirs under the type that is being
  // compared.
  master.SetBacklashDistance(c.type, c.masterDistance);
  dependant.SetBacklashDistance(c.type, c.ownDistance);
  dependant.SetFactorDependency(c.factor);
  EXPECT_EQ(dependant.MasterBacklashCovers(&master), c.covers);
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisBacklashCover,
                         ::testing::Values(CoverCase{true, 2, 2.0, 1.0, 0.5, true},
                                           CoverCase{true, 2, 2.0, 1.5, 0.5, false},
                                           CoverCase{false, 1, 3.0, 1.0, 0.4, true},   // 1.2 -> 1
                                           CoverCase{false, 1, 3.0, 1.0, 0.3, false},  // 0.9 -> 0
                                           CoverCase{true, 1, 3.0, 0.1, 1.0, false},   // wrong side
                                           CoverCase{false, 2, 3.0, 0.1, 1.0, false}));

// A follower derives its ramps from the dependency factor, but its velocity from the two
// distances; both results are kept inside the follower's own limits.
TEST(AxisDependence, FollowersScaleRampsAndVelocityIntoTheirRanges) {
  LinearAxis master;
  LinearAxis dependant;
  master.SetAcceleration(1.6, false);
  master.SetDeceleration(0.1, false);
  // A negative factor reverses the travel only; the ramps use its absolute value.
  dependant.SetFactorDependency(-1.0);
  dependant.FollowRamps(&master);
  EXPECT_DOUBLE_EQ(dependant.GetAcceleration(), 1.6);  // |f| x the master's
  EXPECT_DOUBLE_EQ(dependant.GetDeceleration(), 0.1);
  dependant.SetFactorDependency(4.0);
  // 4 * 1.6 = 6.4 is cut to 2.0, while 4 * 0.1 = 0.4 is inside the limits and stays.
  dependant.FollowRamps(&master);
  EXPECT_DOUBLE_EQ(dependant.GetAcceleration(), 2.0);  // lowered to the maximum
  EXPECT_DOUBLE_EQ(dependant.GetDeceleration(), 0.4);
  struct {
    double masterVelocity, d, e, expected;
  } cases[] = {{1.0, 10.0, 5.0, 0.5}, {1.0, 10.0, -5.0, 0.5}, {4.0, 10.0, 10.0, 2.0},
               {0.1, 10.0, 1.0, 0.1}, {1.0, 10.0, std::numeric_limits<double>::quiet_NaN(), 0.1}};
  // The expected value is masterVelocity * |e| / d, so both axes need the same time: 1.0 * 5 / 10
  // = 0.5. The results 4.0 and 0.01 are brought to the limits 2.0 and 0.1, and a NaN distance ends
  // at the lower limit. The factor, still 4.0, does not enter.
  for (const auto& c : cases) {
    dependant.FollowVelocity(&master, c.masterVelocity, c.d, c.e);
    EXPECT_DOUBLE_EQ(dependant.GetVelocity(), c.expected) << c.e;
  }
  // 1.3 is none of the results above, so it shows that a distance of zero leaves the velocity
  // alone instead of dividing by it.
  dependant.SetVelocity(1.3);
  dependant.FollowVelocity(&master, 1.0, 0.0, 5.0);  // a master that does not move
  EXPECT_DOUBLE_EQ(dependant.GetVelocity(), 1.3);
}

// Notifying puts a dependant into following; without a driver it can only take its own position as
// target and remember it as the start of the following.
TEST(AxisDependence, AFollowerWithoutDriverStaysWhereItIs) {
  LinearAxis master;
  LinearAxis dependant;
  master.ConnectObject(&dependant);
  dependant.SetPosition(4.0);
  master.SetTargetPosition(10.0);
  master.NotifyDependants();
  EXPECT_TRUE(dependant.IsFollowing());
  EXPECT_DOUBLE_EQ(dependant.GetTargetPosition(true), 4.0);
  EXPECT_DOUBLE_EQ(dependant.GetPosition(true), 4.0);
  EXPECT_DOUBLE_EQ(dependant.GetFollowStartPosition(), 4.0);
  // A target other than the position makes it visible if the second notification were to overwrite
  // it.
  dependant.SetTargetPosition(7.0);
  master.NotifyDependants();  // follows once per start
  EXPECT_DOUBLE_EQ(dependant.GetTargetPosition(true), 7.0);
}

// A rotation in degrees and the shifts of X and Y expected from it at a radius of 2.
struct CompensationCase {
  double rotation;
  double dx, dy;
};

TEST(AxisCompensation, XAndYKeepThePointOfTheSampleInPlace) {
  // dx is radius * sin(rotation); dy is radius * (1 - cos(rotation)) with the sign opposite to the
  // rotation. For 30 degrees that is 2 * 0.5 = 1 and -(2 - 1.732) = -0.268.
  const CompensationCase cases[] = {{90.0, 2.0, -2.0}, {-90.0, -2.0, 2.0}, {0.0, 0.0, 0.0}, {30.0, 1.0, -(2.0 - std::sqrt(3.0))}};
  for (const CompensationCase& c : cases) {
    RotatoricAxis teta;
    LinearAxis x;
    LinearAxis y;
    x.SetPosition(5.0);
    y.SetPosition(-3.0);
    teta.AddCompensationAxis(&x, Axis::kCompensationX);
    teta.AddCompensationAxis(&y, Axis::kCompensationY);
    teta.AddCompensationAxis(&y, 7);  // other kinds are not added
    teta.SetCompensationMove(true);
    teta.SetSimpleThiskness(2.0);
    // Starting at 100 shows that only the difference between target and position counts, not the
    // absolute angle.
    teta.SetPosition(100.0);
    teta.SetTargetPosition(100.0 + c.rotation);
    teta.ApplyCompensation();
    // The shifts are added to the positions 5 and -3; neither axis was given a target beforehand.
    EXPECT_NEAR(x.GetTargetPosition(true), 5.0 + c.dx, 1e-12) << c.rotation;
    EXPECT_NEAR(y.GetTargetPosition(true), -3.0 + c.dy, 1e-12) << c.rotation;
    EXPECT_TRUE(teta.IsCompensationRunning());
    EXPECT_EQ(teta.GetCompensationAxes()->Count(), 2);
    EXPECT_EQ(teta.GetCompensationAxisX(), &x);
    EXPECT_EQ(teta.GetCompensationAxisY(), &y);
  }
}

// Setting by kind replaces the axis held for that kind, and null removes it. Removing by axis
// drops its entries of both kinds at once.
TEST(AxisCompensation, ListOperationsAndABadRadius) {
  RotatoricAxis teta;
  LinearAxis x;
  LinearAxis other;
  teta.SetCompensationAxisOfKind(&x, Axis::kCompensationX);
  EXPECT_EQ(teta.GetCompensationAxisX(), &x);
  teta.SetCompensationAxisOfKind(&other, Axis::kCompensationX);
  EXPECT_EQ(teta.GetCompensationAxisX(), &other);
  EXPECT_EQ(teta.GetCompensationAxes()->Count(), 1);
  teta.SetCompensationAxisOfKind(nullptr, Axis::kCompensationX);
  EXPECT_EQ(teta.GetCompensationAxes()->Count(), 0);
  teta.AddCompensationAxis(&x, Axis::kCompensationX);
  teta.AddCompensationAxis(&x, Axis::kCompensationY);
  teta.RemoveCompensationAxis(&x);
  EXPECT_EQ(teta.GetCompensationAxes()->Count(), 0);

  teta.AddCompensationAxis(&x, Axis::kCompensationX);
  x.SetPosition(1.0);
  // A known target beforehand, so that an unchanged value can be told from one written by the
  // compensation.
  x.SetTargetPosition(1.0);
  teta.SetCompensationMove(true);
  teta.SetSimpleThiskness(std::numeric_limits<double>::quiet_NaN());
  teta.SetTargetPosition(45.0);
  teta.ApplyCompensation();
  EXPECT_DOUBLE_EQ(x.GetTargetPosition(true), 1.0);  // NaN never becomes a target
}

// The transform is turned by the change of position since the last update, not by the absolute
// angle.
TEST(AxisZalar, RotationAxesTurnTheSharedTransform) {
  ObjectZalar zalar;
  RotatoricAxis r1;
  r1.SetObjectZalar(&zalar);
  r1.SetZalarTypeAxis(Axis::kZalarR1);
  r1.SetPosition(30.0);
  r1.UpdateZalarCompensation();
  double m[16];
  // Read row by row, elements 5, 6 and 9 hold the cosine, minus sine and sine of a rotation about
  // X.
  zalar.GetCurrent(m, 16);
  const double a = ObjectZalar::ToRadians(30.0);
  EXPECT_NEAR(m[5], std::cos(a), 1e-12);
  EXPECT_NEAR(m[6], -std::sin(a), 1e-12);
  EXPECT_NEAR(m[9], std::sin(a), 1e-12);
  r1.UpdateZalarCompensation();  // no change, no turn
  zalar.GetCurrent(m, 16);
  EXPECT_NEAR(m[6], -std::sin(a), 1e-12);

  ObjectZalar ccw;
  // A new transform holds no earlier turn, but the axis keeps its last angle of 30. Moving to 60
  // therefore turns it by 30, and the sign of the sine is reversed.
  r1.SetObjectZalar(&ccw);
  r1.SetRotationCCW(true);
  r1.SetPosition(60.0);
  r1.UpdateZalarCompensation();  // 30 more, counter-clockwise
  ccw.GetCurrent(m, 16);
  EXPECT_NEAR(m[6], std::sin(a), 1e-12);

  RotatoricAxis r2;
  r2.SetObjectZalar(&zalar);
  r2.SetZalarTypeAxis(Axis::kZalarR2);
  // Limits wide enough for several turns, so that both 725 and -725 lie inside the range.
  r2.SetMaxPosition(1e6);
  r2.SetMinPosition(-1e6);
  // Whole turns are dropped and the sign is kept: 725 - 2 * 360 = 5 and -725 + 2 * 360 = -5.
  for (const auto& [position, angle] : {std::pair{725.0, 5.0}, std::pair{-725.0, -5.0}, std::pair{90.0, 90.0}}) {
    r2.SetPosition(position);
    r2.UpdateZalarCompensation();
    EXPECT_DOUBLE_EQ(r2.GetR2Angle(), angle);
  }
}

// Turning R2 would carry the pivot point away, so the three translation axes get targets that
// bring it back.
TEST(AxisZalar, TranslationAxesMoveThePivotBack) {
  ObjectZalar zalar;
  RotatoricAxis r2;
  LinearAxis x;
  LinearAxis y;
  LinearAxis z;
  x.SetZalarTypeAxis(Axis::kZalarX);
  y.SetZalarTypeAxis(Axis::kZalarY);
  z.SetZalarTypeAxis(Axis::kZalarZ);
  x.SetPosition(10.0);
  y.SetPosition(20.0);
  z.SetPosition(30.0);
  for (Axis* axis : {static_cast<Axis*>(&x), static_cast<Axis*>(&y), static_cast<Axis*>(&z)}) r2.AddZalarAxis(axis);
  r2.SetObjectZalar(&zalar);
  r2.SetZalarTypeAxis(Axis::kZalarR2);
  r2.SetZalarPoint(1.0, 1);
  r2.SetZalarPoint(5.0, 4);  // ignored
  // The turn is target minus position, here 90 degrees; the translation targets are counted from
  // the axis positions 10, 20 and 30.
  r2.SetPosition(0.0);
  r2.SetZalarMove(true);
  r2.SetTargetPosition(90.0);
  r2.ApplyZalarCompensation();
  // The point (1, 0, 0) turned by 90 degrees about Z lands on (0, 1, 0): X +1, Y -1, Z stays.
  EXPECT_NEAR(x.GetTargetPosition(true), 11.0, 1e-9);
  EXPECT_NEAR(y.GetTargetPosition(true), 19.0, 1e-9);
  EXPECT_NEAR(z.GetTargetPosition(true), 30.0, 1e-9);
  EXPECT_DOUBLE_EQ(r2.GetZalarPoint(3), 1.0);

  y.SetRotationCCW(true);  // a translation axis mounted the other way round
  // The shift starts again from the position 20, not from the earlier target 19, and has its sign
  // reversed: 20 + 1 = 21.
  r2.ApplyZalarCompensation();
  EXPECT_NEAR(y.GetTargetPosition(true), 21.0, 1e-9);

  r2.SetZalarMove(false);  // switched off: nothing moves
  // 0 is neither the position nor the compensated target, so any write by the call below would
  // show.
  x.SetTargetPosition(0.0);
  r2.ApplyZalarCompensation();
  EXPECT_DOUBLE_EQ(x.GetTargetPosition(true), 0.0);
}

}  // namespace
