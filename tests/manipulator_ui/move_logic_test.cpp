// The window-free rules of the move forms and the main window: arithmetic, layout, the moving
// dialog's phases and the continuous run's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "drivers/manipulator/core/manipulator/config_path_rule.h"
#include "drivers/manipulator/ui/continuous_run_timer.h"
#include "drivers/manipulator/ui/move_arithmetic.h"
#include "drivers/manipulator/ui/moving_dialog_plan.h"
#include "drivers/manipulator/ui/panel_layout.h"

namespace {

TEST(MoveArithmetic, ShorterWayOnARotaryAxis) {
  struct Case {
    double current, destination, way;
  } cases[] = {
      {350, 10, 20},    // around the end
      {10, 350, -20},   // around the start
      {180, 0, -180},   // a tie keeps the straight way
      {0, 180, 180},
      {100, 120, 20},   // straight is shorter
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(MoveArithmetic::ShorterDistance(c.current, c.destination, 0, 360), c.way)
        << c.current << " -> " << c.destination;
}

TEST(MoveArithmetic, TruncationAndCounterRange) {
  EXPECT_DOUBLE_EQ(MoveArithmetic::TruncateDecimals(30.0004, 3), 30.0);
  EXPECT_DOUBLE_EQ(MoveArithmetic::TruncateDecimals(-0.0004, 3), -0.001);  // towards minus infinity
  EXPECT_EQ(MoveArithmetic::CounterRangeUnits(1.0, 200, 360.0), 30198987);
  EXPECT_EQ(MoveArithmetic::CounterRangeUnits(0.0, 200, 360.0), 2097);
  EXPECT_EQ(MoveArithmetic::CounterRangeUnits(1.0, 0, 360.0), 2097);
  // A tiny gear would overflow 32 bits: clamped, not wrapped.
  EXPECT_EQ(MoveArithmetic::CounterRangeUnits(1e-6, 200, 360.0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(MoveArithmetic::CounterRangeUnits(-1e-6, 200, 360.0), -std::numeric_limits<int32_t>::max());
}

TEST(MoveArithmetic, DistanceLimitsFollowThePositionBeyondTheTolerance) {
  MoveArithmetic::Limits limits{-1e9, 1e9};
  EXPECT_TRUE(MoveArithmetic::UpdateDistanceLimits(&limits, true, 30.0004, 30.0004, 0, 100, 0));
  EXPECT_DOUBLE_EQ(limits.maximum, 70.0);
  EXPECT_DOUBLE_EQ(limits.minimum, -30.0);
  EXPECT_FALSE(MoveArithmetic::UpdateDistanceLimits(&limits, true, 30.0009, 30.0009, 0, 100, 0));
  EXPECT_DOUBLE_EQ(limits.maximum, 70.0);
  // A full circle is bounded only by the controller's counter.
  MoveArithmetic::Limits circle{0, 0};
  EXPECT_TRUE(MoveArithmetic::UpdateDistanceLimits(&circle, false, 10, 370, 0, 360, 30198987));
  EXPECT_DOUBLE_EQ(circle.maximum, 30198987.0 - 370);
  EXPECT_DOUBLE_EQ(circle.minimum, -30198987.0 - 370);
  EXPECT_TRUE(MoveArithmetic::IsBoundedRange(false, true, 0, 360));
  EXPECT_TRUE(MoveArithmetic::IsBoundedRange(true, false, 0, 180));
  EXPECT_FALSE(MoveArithmetic::IsBoundedRange(true, false, 0, 360));
}

TEST(MoveArithmetic, BacklashOvershootAndTimesAndColours) {
  EXPECT_DOUBLE_EQ(MoveArithmetic::BacklashOvershoot(10, 5, 2, 0.3, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(MoveArithmetic::BacklashOvershoot(1, 5, 1, 0.3, 0.5), -0.3);
  EXPECT_DOUBLE_EQ(MoveArithmetic::BacklashOvershoot(10, 5, 1, 0.3, 0.5), 0.0);
  EXPECT_EQ(MoveArithmetic::FormatElapsed(0, false), "0:0:0");
  EXPECT_EQ(MoveArithmetic::FormatElapsed(14 * 3600 + 5 * 60 + 9.9, false), "14:5:9");
  EXPECT_EQ(MoveArithmetic::FormatElapsed(26 * 3600, true), "2:0:0");
  EXPECT_EQ(MoveArithmetic::FormatElapsed(26 * 3600, false), "26:0:0");
  EXPECT_EQ(MoveArithmetic::FormatElapsed(-3, false), "0:0:0");  // never a wrapped count
  struct Colour {
    int code;
    platform::TColor colour;
  } colours[] = {{98, MoveArithmetic::kOrange}, {1, MoveArithmetic::kBlue}, {174, MoveArithmetic::kRed},
                 {2, MoveArithmetic::kRed},     {175, MoveArithmetic::kOrange}, {4, MoveArithmetic::kOrange}};
  for (const Colour& c : colours) EXPECT_EQ(MoveArithmetic::StatusColour(c.code), c.colour) << c.code;
  // Every code the controllers send: red for the errors, orange for a reset, a lost line, the
  // protection, standing on a switch and a locked chip select, blue for the rest.
  const std::set<int> red{2, 6, 160, 161, 162, 163, 174}, orange{3, 4, 5, 98, 102, 175};
  for (int code = -1; code < 256; ++code) {
    const platform::TColor expected = red.count(code)        ? MoveArithmetic::kRed
                                      : orange.count(code) ? MoveArithmetic::kOrange
                                                           : MoveArithmetic::kBlue;
    EXPECT_EQ(MoveArithmetic::StatusColour(code), expected) << code;
  }
}

TEST(PanelLayout, ColumnsAreAddedUntilThePanelsFitTheScreen) {
  const std::vector<PanelLayout::Size> twelve(12, {333, 110});
  const auto r = PanelLayout::Arrange(twelve, 500, 41, 700);
  EXPECT_EQ(r.columns, 3);  // two columns need 701
  EXPECT_EQ(r.clientWidth, 1002);
  EXPECT_EQ(r.clientHeight, 481);
  const auto one = PanelLayout::Arrange(twelve, 500, 41, 2000);
  EXPECT_EQ(one.columns, 1);
  EXPECT_EQ(one.clientWidth, 333);
  EXPECT_EQ(one.clientHeight, 1361);
  // Never more columns than panels, however small the screen.
  EXPECT_EQ(PanelLayout::Arrange({{333, 110}, {333, 110}}, 500, 41, 50).columns, 2);
  // No panels: the window keeps its width.
  const auto none = PanelLayout::Arrange({}, 480, 41, 700);
  EXPECT_EQ(none.clientWidth, 480);
  EXPECT_EQ(none.clientHeight, 41);
}

TEST(MovingDialogPlan, PhasesFollowTheAxes) {
  using Step = MovingDialogPlan::Step;
  MovingDialogPlan::AxisFlags idle{2, false, false, false};
  MovingDialogPlan::AxisFlags loading{2, false, true, false};
  MovingDialogPlan::AxisFlags moving{1, false, false, false};
  MovingDialogPlan::AxisFlags decelerating{1, false, false, true};
  MovingDialogPlan::AxisFlags paused{5, true, false, false};

  auto d = MovingDialogPlan::Decide({loading, idle}, 1, false);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kShow, Step::kShowLoading}));
  EXPECT_FALSE(d.startVisible);
  d = MovingDialogPlan::Decide({moving, idle}, 0, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kShowMoving}));
  EXPECT_FALSE(d.startVisible);
  d = MovingDialogPlan::Decide({decelerating, idle}, 0, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kShowDecelerating}));
  d = MovingDialogPlan::Decide({paused, idle}, 1, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kShowStopped}));
  EXPECT_TRUE(d.startVisible);
  d = MovingDialogPlan::Decide({idle, idle}, 1, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kClose}));
  EXPECT_TRUE(MovingDialogPlan::Decide({idle}, 1, false).steps.empty());
  // Paused axes leave the manipulator "moving": the dialog stays Stopped, Abort and Cancel in reach.
  d = MovingDialogPlan::Decide({paused, idle}, 0, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kShowStopped}));
  EXPECT_FALSE(d.startVisible);
}

// An axis whose controller went silent while it moved, or owes a stop, may still be moving: whatever
// the manipulator's state (3, no communication), the dialog stays with its Stop and the tool bar
// shows Stop; a silent axis that was at rest changes nothing.
TEST(MovingDialogPlan, AnAxisThatMayStillMoveKeepsStopInReach) {
  using Step = MovingDialogPlan::Step;
  MovingDialogPlan::AxisFlags idle{2, false, false, false};
  MovingDialogPlan::AxisFlags silentAtRest{7, false, false, false, false};
  MovingDialogPlan::AxisFlags unknown{7, false, false, false, true};
  MovingDialogPlan::AxisFlags paused{5, true, false, false};
  for (bool showing : {true, false}) {
    SCOPED_TRACE(showing ? "dialog showing" : "dialog closed");
    auto d = MovingDialogPlan::Decide({unknown, idle}, 3, showing);
    const std::vector<Step> expected =
        showing ? std::vector<Step>{Step::kShowMoving} : std::vector<Step>{Step::kShow, Step::kShowMoving};
    EXPECT_EQ(d.steps, expected);
    EXPECT_FALSE(d.startVisible);
  }
  auto d = MovingDialogPlan::Decide({silentAtRest, idle}, 3, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kClose}));
  EXPECT_TRUE(d.startVisible);
  // Beside a paused axis the dialog keeps its Stopped face (Abort, Cancel).
  d = MovingDialogPlan::Decide({unknown, paused}, 3, true);
  EXPECT_EQ(d.steps, (std::vector<Step>{Step::kShowStopped}));
  EXPECT_FALSE(d.startVisible);
}

TEST(ContinuousRunTimer, ATimedRunEndsAfterItsRunningTimeNotCountingThePause) {
  ContinuousRunTimer timer;
  using View = ContinuousRunTimer::AxisView;
  uint64_t now = 1'000'000;
  int resumedChecks = 0;
  auto afterPause = [&] {
    ++resumedChecks;
    return 1;  // the axis is running again
  };
  auto tick = [&](View v) { return timer.Update(v, now, 3600.0 * 14 + 5 * 60 + 9, true, 10, afterPause); };
  EXPECT_EQ(tick({2, false, false}).label, "14:5:9");  // idle: the time of day
  int stops = 0;
  std::string last;
  // 4 s running, 3 s paused, one tick at rest while it resumes, then running until it is stopped.
  for (int ms = 0; ms <= 20'000; ms += 100, now += 100) {
    View v{1, false, false};
    if (ms >= 4'000 && ms < 7'000) v = {5, true, false};
    if (ms == 7'000) v = {5, false, false};
    if (stops > 0) v = {2, false, false};
    const auto t = tick(v);
    if (t.stopAxis) {
      ++stops;
      EXPECT_GE(ms, 13'000) << "stopped before 10 s of running";
      EXPECT_LE(ms, 13'300);
    }
    if (v.state == 1 && !t.label.empty()) last = t.label;
  }
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(last, "0:0:0");  // counted down and froze
  EXPECT_EQ(resumedChecks, 1);
}

TEST(ContinuousRunTimer, AnUntimedRunCountsUpWithoutThePause) {
  ContinuousRunTimer timer;
  uint64_t now = 5000;
  auto tick = [&](int state, bool paused) { return timer.Update({state, paused, false}, now, 0, false, 0, nullptr); };
  tick(2, false);
  now += 61'000;
  EXPECT_EQ(tick(1, false).label, "0:1:1");
  tick(5, true);
  now += 30'000;
  tick(1, false);
  now += 1'000;
  EXPECT_EQ(tick(1, false).label, "0:1:2");
}

TEST(ConfigPathRule, StoredPathsResolveUnderTheRunDirectory) {
  struct Case {
    const char* stored;
    const char* resolved;
  } cases[] = {
      {"none", "none"},
      {"0", "none"},  // treated as no file
      {"", "none"},
      {"\\cfg\\a.zcf", "/run/cfg/a.zcf"},
      {"cfg/a.zcf", "/run/cfg/a.zcf"},
      {"/etc/m.zcf", "/etc/m.zcf"},
      {"C:\\m\\a.zcf", "C:\\m\\a.zcf"},  // another machine's path: reported as not found
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigPathRule::Resolve(c.stored, "/run"), c.resolved) << c.stored;
}

}  // namespace
