// The dock wizard's window-free rules: the targets and texts of each step, and which buttons show.
#include <gtest/gtest.h>

#include <string>

#include "drivers/manipulator/ui/calibration/dock_wizard_plan.h"

namespace {

// Both tests run tables of hand-written expectations through the functions of dock_wizard_plan.h,
// creating no window, axis or controller. The first fixes the lock target and text numbers for
// each kind and position, the second which of Back, Next and OK show in a given wizard state. The
// checks are EXPECTs, so one bad row doesn't hide the others, and the trace or row name tells
// which failed.
TEST(DockWizardPlan, TargetsAndTexts) {
  using namespace dock_wizard;
  // kind, step: target, configure, taught, arrival, moving
  struct Case {
    int kind, step;
    bool lock;
    int configure, taught, arrival, moving;
  };
  // The two kinds mirror each other: putting goes to unlock, then lock; getting goes to lock, then
  // unlock. Arrival at the second position shares one text.
  const Case cases[] = {
      {kPutSample, kFirstPosition, false, 15, 10, 7, kTextMovingToUnlock},
      {kPutSample, kSecondPosition, true, 16, 13, kTextTakeArm, kTextMovingToLock},
      {kGetSample, kFirstPosition, true, 4, 9, 6, kTextMovingToLock},
      {kGetSample, kSecondPosition, false, 5, 14, kTextTakeArm, kTextMovingToUnlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.step));
    EXPECT_EQ(TargetIsLock(c.kind, c.step), c.lock);
    EXPECT_EQ(ConfigureText(c.kind, c.step), c.configure);
    EXPECT_EQ(TaughtText(c.kind, c.step), c.taught);
    EXPECT_EQ(ArrivalText(c.kind, c.step), c.arrival);
    EXPECT_EQ(MovingText(c.kind, c.step), c.moving);
  }
  // The reference point has its own moving text, and kDone has no position to teach, hence -1.
  EXPECT_EQ(MovingText(kPutSample, kReferencePoint), kTextReference);
  EXPECT_EQ(TaughtText(kPutSample, kDone), -1);
  EXPECT_EQ(StepText(kTextTakeArm), " Take arm and click Next");
  EXPECT_EQ(ReferenceText(12.5),
            " Configure reference point using control panel. Previous reference point was 12.5 mm from sensor "
            "positioning");
  EXPECT_TRUE(Aborts(6, 2));
  EXPECT_TRUE(Aborts(5, 1));
  // With the same first argument 5, the second decides: 1 aborts, 2 does not.
  EXPECT_FALSE(Aborts(5, 2));
  EXPECT_FALSE(Aborts(2, 1));
}

TEST(DockWizardPlan, Buttons) {
  using namespace dock_wizard;
  struct Case {
    const char* what;
    bool inMotion, kindChosen, configuration, confirmed;
    int step;
    bool back, next, ok;
  };
  // At a position in configuration, OK stands alone until confirmed is true, then all three show;
  // the reference point offers Back and Next unconfirmed.
  const Case cases[] = {
      {"no kind yet", false, false, false, false, kChooseKind, false, false, false},
      {"kind chosen", false, true, false, false, kChooseKind, false, true, false},
      {"moving", true, true, false, false, kFirstPosition, false, false, false},
      {"arrived", false, true, false, false, kFirstPosition, false, true, false},
      {"operation mode never goes back", false, true, false, true, kSecondPosition, false, true, false},
      {"no next after the last position", false, true, false, false, kDone, false, false, true},
      {"configuration waits for OK", false, true, true, false, kFirstPosition, false, false, true},
      {"configuration after OK", false, true, true, true, kFirstPosition, true, true, true},
      {"configuration at the reference", false, true, true, false, kReferencePoint, true, true, false},
      {"configuration at the start", false, true, true, false, kChooseKind, false, true, false},
  };
  for (const Case& c : cases) {
    ButtonInputs in;
    in.hasAxis = true;
    in.inMotion = c.inMotion;
    in.kindChosen = c.kindChosen;
    in.configuration = c.configuration;
    in.positionConfirmed = c.confirmed;
    in.step = c.step;
    // The second argument is all true for every row, so an expected false cannot be that argument
    // handed back.
    const Buttons b = ButtonsFor(in, {true, true, true});
    EXPECT_EQ(b.back, c.back) << c.what;
    EXPECT_EQ(b.next, c.next) << c.what;
    EXPECT_EQ(b.ok, c.ok) << c.what;
  }
}

}  // namespace
