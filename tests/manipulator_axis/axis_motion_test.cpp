// Moves of one axis and of a master with its dependant on simulated controllers: backlash
// sequences, refused parameters, stops, pause and resume, following.
#include <gtest/gtest.h>

#include <limits>

#include "platform/dialog_service.h"
#include "tests/manipulator_axis/axis_rig.h"

namespace {

// Keeps the messages in the order shown, so a comparison checks their sequence and number as well
// as their wording.
std::vector<std::string> Texts(const platform::ScriptedDialogs& dialogs) {
  std::vector<std::string> texts;
  for (const auto& record : dialogs.Shown()) texts.push_back(record.text);
  return texts;
}

// A move between two positions and the step targets the controller must receive for it, one for
// each leg.
struct BacklashCase {
  int type;
  double from, to;
  std::vector<int> targets;  // SetSteps in order
};

// Each case gets its own rig, placed at the starting position before the move.
class AxisBacklash : public ::testing::TestWithParam<BacklashCase> {};

TEST_P(AxisBacklash, OvershootsAndComesBackFromTheConfiguredSide) {
  const BacklashCase& c = GetParam();
  // Declared before the rig and so destroyed after it: the dialogs are still there while the rig
  // is taken down.
  platform::ScriptedDialogs dialogs;
  AxisRig rig(c.from);
  ASSERT_TRUE(rig.Ready());
  rig.axis->SetBacklashType(c.type);
  rig.axis->SetBacklashDistance(c.type, 0.5);
  rig.axis->SetTargetPosition(c.to);
  ASSERT_EQ(rig.axis->StartMove(false, true), 0);
  EXPECT_TRUE(rig.Settled(c.to));
  // Every leg needs its own Start, so the number of starts must reach the number of targets before
  // the log is compared.
  EXPECT_TRUE(WaitUntil([&] { return rig.driver->Count("Start") == static_cast<int>(c.targets.size()); }));
  EXPECT_EQ(rig.driver->Values("SetSteps"), c.targets);
  EXPECT_EQ(rig.driver->Position(), c.targets.back());
  EXPECT_TRUE(rig.axis->IsBacklashDone());
  EXPECT_FALSE(rig.axis->IsBacklashPlanned());
  EXPECT_TRUE(dialogs.Shown().empty());
}

// One unit is 1000 steps. Going from 10 down to 5 with 0.5 backlash first aims at 4.5 (4500) and
// then returns up to 5000; going up to 12 already arrives from the right side and takes one leg.
INSTANTIATE_TEST_SUITE_P(Cases, AxisBacklash,
                         ::testing::Values(BacklashCase{Axis::kBacklashForward, 10.0, 5.0, {4500, 5000}},
                                           BacklashCase{Axis::kBacklashForward, 10.0, 12.0, {12000}},
                                           BacklashCase{Axis::kBacklashBackward, 10.0, 12.0, {12500, 12000}},
                                           BacklashCase{Axis::kBacklashBackward, 10.0, 5.0, {5000}},
                                           BacklashCase{Axis::kBacklashNone, 10.0, 5.0, {5000}}));

// The parameters are sent before the start, so a refused speed leaves the motor at rest.
TEST(AxisMove, ARefusedParameterStartsNothingAndIsReported) {
  platform::ScriptedDialogs dialogs;
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  rig.driver->Refuse("SetSpeed", MotorDriver::kBadParameter);
  rig.axis->SetTargetPosition(1.0);
  EXPECT_EQ(rig.axis->StartMove(false, true), -1);
  EXPECT_EQ(rig.driver->Count("Start"), 0);
  // The first message names the axis and the cause, the second says that the whole move was not
  // started.
  EXPECT_EQ(Texts(dialogs), (std::vector<std::string>{"Can't set a velocity for axis X: Bad Paramerer",
                                                       "Can't run manipulator. Not all parameters are correct"}));
  EXPECT_EQ(dialogs.Shown()[0].caption, "Error");
}

// NaN is stopped before any conversion to steps, so neither a target nor a start is sent.
TEST(AxisMove, ATargetThatIsNotANumberNeverReachesTheController) {
  platform::ScriptedDialogs dialogs;
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  rig.axis->SetTargetPosition(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(rig.axis->StartMove(false, true), -1);
  EXPECT_EQ(rig.driver->Count("SetSteps"), 0);
  EXPECT_EQ(rig.driver->Count("Start"), 0);
  // Ends the test when nothing was shown, as the next line reads the first record.
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown()[0].text, "Can't set a traget for axis X: Bad Paramerer");
}

TEST(AxisMove, DeclinedConfirmationStartsNothing) {
  platform::ScriptedDialogs dialogs;
  // The answer has to be queued before Run asks its question.
  dialogs.QueueAnswer(platform::IDNO);
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  rig.axis->SetFlagInformMove(true);
  rig.axis->SetMessageBeforeMove("Are you sure that move of axis X is safe ?");
  rig.axis->SetTargetPosition(1.0);
  EXPECT_EQ(rig.axis->Run(true, true, MoveAsk()), -1);
  EXPECT_EQ(rig.driver->Count("Start"), 0);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Question");
  // The second button is preselected, so confirming without reading answers No and the axis stays
  // where it is.
  EXPECT_EQ(dialogs.Shown()[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
}

// With the deceleration flag set, stopping takes two stages: the first call slows the motor down,
// and a second call during that phase halts it at once.
TEST(AxisMove, ContinuousStopDeceleratesFirstThenStopsAtOnce) {
  platform::ScriptedDialogs dialogs;
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  rig.axis->SetFlagStopDcc(true);
  rig.axis->SetContinuousMove(true);
  rig.axis->SetDirectionConst(true);
  ASSERT_EQ(rig.axis->StartMove(false, true), 0);
  EXPECT_EQ(rig.driver->Count("StartContinuous"), 1);
  // A continuous move has no target to give the direction; the constant direction is sent instead,
  // true as 1.
  EXPECT_EQ(rig.driver->Values("SetDirection"), std::vector<int>{1});
  // The stop is tested on a move the axis itself has noticed, hence the wait for its state.
  ASSERT_TRUE(WaitUntil([&] { return rig.axis->GetState() == Axis::kMoving; }));
  EXPECT_EQ(rig.axis->Stop(false), 0);
  EXPECT_TRUE(rig.axis->IsDecelerating());
  EXPECT_EQ(rig.axis->Stop(false), 0);
  // The argument tells the two stages apart: 0 for the decelerating stop, 1 for the immediate one.
  EXPECT_EQ(rig.driver->Values("Stop"), (std::vector<int>{0, 1}));
  EXPECT_TRUE(WaitUntil([&] { return rig.axis->GetState() == Axis::kStopped; }));
  EXPECT_TRUE(WaitUntil([&] { return rig.axis->IsHalt(); }));
}

// Pause needs a running move and Resume a paused one; otherwise both return kWrongState without a
// message.
TEST(AxisMove, PauseAndResume) {
  platform::ScriptedDialogs dialogs;
  AxisRig rig;
  ASSERT_TRUE(rig.Ready());
  EXPECT_EQ(rig.axis->Resume(), MotorDriver::kWrongState);  // not paused: nothing, nothing shown
  EXPECT_EQ(rig.axis->Pause(), MotorDriver::kWrongState);   // not moving
  rig.driver->Force(0);                                      // the controller reports a running move
  // The axis learns the forced status by polling, so pausing before it has arrived would still be
  // refused.
  ASSERT_TRUE(WaitUntil([&] { return rig.axis->GetDriverStatus() == 0; }));
  EXPECT_EQ(rig.axis->Pause(), 0);
  EXPECT_TRUE(rig.axis->IsPaused());
  EXPECT_EQ(rig.axis->Resume(), 0);
  EXPECT_FALSE(rig.axis->IsPaused());
  // The running state was forced rather than started, so the single Start in the log comes from
  // Resume.
  EXPECT_EQ(rig.driver->Count("Start"), 1);
  EXPECT_TRUE(dialogs.Shown().empty());
}

// While the master moves, the dependant's motor turns to make up for it, yet its reported position
// begins and ends at 4.
TEST(AxisDependence, ADependantTravelsTheScaledMoveAndEndsWhereItStarted) {
  platform::ScriptedDialogs dialogs;
  AxisRig master(0.0, "Master");
  AxisRig dependant(4.0, "Dependant");
  ASSERT_TRUE(master.Ready());
  ASSERT_TRUE(dependant.Ready());
  master.axis->ConnectObject(dependant.axis.get());
  dependant.axis->SetFactorDependency(0.5);
  // Drops the commands sent while the rig was set up, so that the first entry below belongs to the
  // move.
  dependant.driver->ClearLog();
  master.axis->SetVelocity(1.0);
  master.axis->SetTargetPosition(10.0);
  ASSERT_EQ(master.axis->StartMove(false, true), 0);
  // Counters shifted back by half the master's move, target the old position.
  EXPECT_EQ(dependant.driver->Values("SetMotorPosition").front(), -1000);
  // The counter is set to 4 - 0.5 * 10 = -1, or -1000 steps. Running from there to 4000 covers
  // 5000 steps, half of the master's 10000.
  EXPECT_EQ(dependant.driver->Values("SetSteps"), std::vector<int>{4000});
  EXPECT_EQ(dependant.driver->Values("SetSpeed"), std::vector<int>{500});  // half the master's speed
  EXPECT_TRUE(master.Settled(10.0));
  EXPECT_TRUE(dependant.Settled(4.0));
  EXPECT_DOUBLE_EQ(dependant.axis->GetFollowStartPosition(), 4.0);
  EXPECT_TRUE(dialogs.Shown().empty());
  // The dependant's rig is declared last and destroyed first, so the master must stop polling
  // while its dependant still exists.
  master.axis->StopPolling();
}

// The counters are shifted before the target is sent, so a refusal at that point must undo the
// shift or the dependant would report a wrong position.
TEST(AxisDependence, ARefusedStartPutsTheFollowerCountersBack) {
  platform::ScriptedDialogs dialogs;
  AxisRig master(0.0, "Master");
  AxisRig dependant(4.0, "Dependant");
  ASSERT_TRUE(master.Ready());
  ASSERT_TRUE(dependant.Ready());
  master.axis->ConnectObject(dependant.axis.get());
  dependant.axis->SetFactorDependency(0.5);
  dependant.driver->ClearLog();
  dependant.driver->Refuse("SetSteps", MotorDriver::kNoAnswer);
  master.axis->SetTargetPosition(10.0);
  EXPECT_NE(master.axis->StartMove(false, true), 0);
  // First the shift to -1000, then the old position 4.0 again as 4000 steps.
  EXPECT_EQ(dependant.driver->Values("SetMotorPosition"), (std::vector<int>{-1000, 4000}));
  // The dependants are prepared before the master starts, so a failure there keeps the master
  // still too.
  EXPECT_EQ(master.driver->Count("Start"), 0);
  EXPECT_EQ(Texts(dialogs), (std::vector<std::string>{"Can't set a traget for axis Dependant: No Answer",
                                                       "Can't run manipulator. Not all parameters are correct"}));
  master.axis->StopPolling();
}

// An error in one axis of a group must stop the others, even though the master's own controller
// reports no fault.
TEST(AxisDependence, AnErrorAtTheEndOfAGroupMoveStopsTheWholeBranch) {
  platform::ScriptedDialogs dialogs;
  AxisRig master(0.0, "Master");
  AxisRig dependant(0.0, "Dependant");
  ASSERT_TRUE(master.Ready());
  ASSERT_TRUE(dependant.Ready());
  master.axis->ConnectObject(dependant.axis.get());
  dependant.axis->SetFactorDependency(1.0);
  master.driver->SetDuration(1000000);  // still running when the dependant fails
  dependant.driver->EndWith(2);
  // Set beforehand so that the check at the end can see the flag being lost.
  dependant.axis->SetCalibratedFlag(true);
  master.axis->SetTargetPosition(10.0);
  ASSERT_EQ(master.axis->StartMove(false, true), 0);
  EXPECT_TRUE(dependant.axis->IsBranchMove());
  EXPECT_TRUE(WaitUntil([&] { return dependant.axis->GetState() == Axis::kError && dependant.axis->IsHalt(); }));
  EXPECT_TRUE(WaitUntil([&] { return master.driver->Count("Stop") >= 1; }));
  EXPECT_TRUE(WaitUntil([&] { return master.axis->GetState() == Axis::kStopped; }));
  // The move counts as completed although it was broken off, and no later start of the dependants
  // remains pending.
  EXPECT_TRUE(master.axis->IsMoveCompleted());
  EXPECT_FALSE(master.axis->IsStartDependentsAfterMove());
  EXPECT_FALSE(dependant.axis->IsCalibrated());  // it stopped while following
  master.axis->StopPolling();
}

// The dependant moves twice: first it follows and ends at 4, then it travels to its own target 7
// after the master has finished.
TEST(AxisDependence, DependantsStartInTurnToTheirOwnTargetsOnceTheMasterFinished) {
  platform::ScriptedDialogs dialogs;
  AxisRig master(0.0, "Master");
  AxisRig dependant(4.0, "Dependant");
  ASSERT_TRUE(master.Ready());
  ASSERT_TRUE(dependant.Ready());
  master.axis->ConnectObject(dependant.axis.get());
  dependant.axis->SetFactorDependency(0.5);
  dependant.axis->SetTargetPosition(7.0);  // its own target, kept while it follows
  master.axis->SetTargetPosition(10.0);
  ASSERT_EQ(master.axis->StartMove(false, true), 0);
  // Set only after the start has succeeded; once the dependants have been started the flag is
  // cleared again, as checked below.
  master.axis->SetStartDependentsAfterMove(true);  // as the manipulator's group start does
  EXPECT_TRUE(master.Settled(10.0));
  // The first start belongs to the following, the second to the dependant's own move.
  EXPECT_TRUE(WaitUntil([&] { return dependant.driver->Count("Start") == 2; }));
  EXPECT_TRUE(dependant.Settled(7.0));
  // Loading ends once the dependant has started and the master has waited for it.
  EXPECT_TRUE(WaitUntil([&] { return dependant.driver->Count("Start") == 2 && !dependant.axis->IsMoveLoading(); }));
  EXPECT_TRUE(master.axis->IsMoveCompleted());
  EXPECT_FALSE(master.axis->IsStartDependentsAfterMove());
  EXPECT_TRUE(dialogs.Shown().empty());
  master.axis->StopPolling();
}

}  // namespace
