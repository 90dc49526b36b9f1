// The manipulator folds its axes' states into one and stops every axis when one fails in a move.
#include <gtest/gtest.h>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "host_fixture.h"
#include "platform/dialog_service.h"

namespace {

class ManipulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = MakeQuietAxis("X", &dx_);
    y_ = MakeQuietAxis("Y", &dy_);
    m_.AddAxis(x_);
    m_.AddAxis(y_);
    for (Axis* a : {x_, y_}) {
      a->SetState(Axis::kFinished);
      a->SetMoveCompleted(true);
    }
    m_.Zelmar::Thread::Start();
  }
  // Waits until the manipulator thread has finished a whole poll after this call.
  void WaitOnePoll() {
    m_.SetCompensationTetaName("X");
    m_.SetCompensationXName("X");
    m_.SetCompensationYName("nothing");
    ASSERT_TRUE(WaitFor([&] { return !m_.IsCompensationComplete(); }));
    m_.SetCompensationYName("Y");
    ASSERT_TRUE(WaitFor([&] { return m_.IsCompensationComplete(); }));
  }

  platform::ScriptedDialogs dialogs_;
  Manipulator m_;
  Axis *x_ = nullptr, *y_ = nullptr;
  CountingDriver *dx_ = nullptr, *dy_ = nullptr;
};

TEST(ManipulatorEmpty, WithoutAxesItIsAtRest) {
  Manipulator m;
  m.Zelmar::Thread::Start();
  EXPECT_EQ(m.GetState(), Manipulator::kAtRest);
  EXPECT_EQ(m.AxisCount(), 0);
  EXPECT_EQ(m.GetAxis(0), nullptr);
  EXPECT_EQ(m.GetVersionText(), "Manipulator 5.1.27");
}

TEST_F(ManipulatorTest, StatesFoldInPriorityOrder) {
  struct Case {
    int x, y;
    bool xDone, yDone;
    int expected;
  } cases[] = {
      {Axis::kFinished, Axis::kStopped, true, true, Manipulator::kAtRest},
      {Axis::kMoving, Axis::kFinished, false, true, Manipulator::kMoving},
      {Axis::kBacklashPending, Axis::kNoCommunication, false, false, Manipulator::kMoving},
      {Axis::kLocked, Axis::kFinished, false, true, Manipulator::kNoCommunication},
      {Axis::kNoCommunication, Axis::kError, false, false, Manipulator::kError},
  };
  dx_->servoStatus = 152;  // no error stop interferes with the table
  dy_->servoStatus = 152;
  for (const Case& c : cases) {
    x_->SetMoveCompleted(c.xDone);
    y_->SetMoveCompleted(c.yDone);
    x_->SetState(c.x);
    y_->SetState(c.y);
    EXPECT_TRUE(WaitFor([&] { return m_.GetState() == c.expected; })) << c.x << "," << c.y;
  }
}

TEST_F(ManipulatorTest, AnAxisFailingDuringAMoveStopsEveryAxisOnce) {
  x_->SetState(Axis::kMoving);
  x_->SetMoveCompleted(false);
  ASSERT_TRUE(WaitFor([&] { return m_.GetState() == Manipulator::kMoving; }));
  WaitOnePoll();  // GetState reads the axes at once; the error stop goes by what the poll has seen
  x_->SetState(Axis::kError);
  ASSERT_TRUE(WaitFor([&] { return dialogs_.Shown().size() == 1; }));
  EXPECT_EQ(dialogs_.Shown()[0].text, "Error has occurred in the manipulator. The movement was stoped");
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Error");
  EXPECT_EQ(dx_->stops.load(), 1);
  EXPECT_EQ(dy_->stops.load(), 1);
  EXPECT_EQ(m_.GetState(), Manipulator::kError);
  WaitOnePoll();
  EXPECT_EQ(dialogs_.Shown().size(), 1u);  // the latch is spent: no second stop
  EXPECT_EQ(dx_->stops.load(), 1);
}

TEST_F(ManipulatorTest, AServoReportingATolerableCodeIsNoFailure) {
  dx_->servoStatus = 152;
  x_->SetState(Axis::kMoving);
  ASSERT_TRUE(WaitFor([&] { return m_.GetState() == Manipulator::kMoving; }));
  x_->SetState(Axis::kError);
  ASSERT_TRUE(WaitFor([&] { return m_.GetState() == Manipulator::kError; }));
  WaitOnePoll();
  EXPECT_TRUE(dialogs_.Shown().empty());
  EXPECT_EQ(dx_->stops.load(), 0);
  EXPECT_EQ(dy_->stops.load(), 0);
}

TEST_F(ManipulatorTest, MoveAllGivesEachAxisItsTargetAndVelocity) {
  const double targets[] = {2.0, 3.0};
  const double velocities[] = {0.0, 0.5};
  EXPECT_TRUE(m_.MoveAll(targets, velocities));
  EXPECT_DOUBLE_EQ(x_->GetVelocity(), 1.0);  // 0 means the default velocity
  EXPECT_DOUBLE_EQ(y_->GetVelocity(), 0.5);
  EXPECT_EQ(dx_->lastSteps.load(), 800);
  EXPECT_EQ(dy_->lastSteps.load(), 1200);
  EXPECT_EQ(dx_->starts.load(), 1);
  EXPECT_FALSE(x_->IsMoveCompleted());
}

TEST_F(ManipulatorTest, ARefusedParameterStartsNothingAndSaysSo) {
  dx_->speedResult = MotorDriver::kBadParameter;
  const double targets[] = {2.0, 0.0};
  const double velocities[] = {1.0, 1.0};
  EXPECT_FALSE(m_.MoveAll(targets, velocities));
  ASSERT_FALSE(dialogs_.Shown().empty());
  EXPECT_EQ(dialogs_.Shown().back().text, "Can't run manipulator. Not all parameters are correct");
  EXPECT_EQ(dx_->starts.load(), 0);
  EXPECT_TRUE(x_->IsMoveCompleted());
}

// A refused start of a branch puts back what the dependant had before it followed; the master
// keeps the target and velocity it was given (a window's saved target and velocity of 0 are not
// its own once a caller has moved it).
TEST_F(ManipulatorTest, ARefusedBranchStartRestoresTheDependantsOnly) {
  ASSERT_TRUE(m_.LinkAxes(x_, y_));
  x_->SetSavedTarget(0.0);  // as the absolute move form does when it is shown
  y_->SetVelocity(1.5);
  y_->SetTargetPosition(0.0);
  dy_->speedResult = MotorDriver::kBadParameter;
  const double targets[] = {5.0, 0.0};
  const double velocities[] = {2.0, 1.5};
  EXPECT_FALSE(m_.MoveAll(targets, velocities));
  EXPECT_DOUBLE_EQ(x_->GetVelocity(), 2.0);
  EXPECT_DOUBLE_EQ(x_->GetTargetPosition(true), 5.0);
  EXPECT_DOUBLE_EQ(y_->GetVelocity(), 1.5);  // it followed at the master's pace, then got its own back
  EXPECT_DOUBLE_EQ(y_->GetTargetPosition(true), 0.0);
  EXPECT_EQ(dx_->starts.load() + dy_->starts.load(), 0);
}

TEST_F(ManipulatorTest, AContinuousAxisWithADependantIsNotRun) {
  x_->SetContinuousMove(true);
  x_->ConnectObject(y_);
  EXPECT_FALSE(m_.Run());
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Error movment");
  EXPECT_EQ(dx_->starts.load() + dx_->setSteps.load() + dy_->starts.load(), 0);
}

TEST_F(ManipulatorTest, PauseThenResumeRestartsOnlyThePausedAxes) {
  x_->SetTargetPosition(5.0);
  ASSERT_TRUE(m_.StartAxis(x_));  // X's move is one this program started
  x_->SetState(Axis::kMoving);
  x_->SetPosition(1.0);
  y_->SetPosition(2.0);
  m_.PauseAll();
  EXPECT_TRUE(x_->IsPaused());
  EXPECT_FALSE(y_->IsPaused());
  EXPECT_TRUE(m_.IsPausedFlag());
  m_.ResumeAll();
  EXPECT_EQ(dy_->lastSteps.load(), 800);  // the resting axis gets its own position as target
  EXPECT_EQ(dy_->starts.load(), 0);
  EXPECT_EQ(dx_->starts.load(), 2);  // its start, and the resume's
  EXPECT_FALSE(x_->IsPaused());
  EXPECT_FALSE(m_.IsPausedFlag());
}

// A move found under way (read moving, never started by this program: a program before it left
// the controller driving toward a target of its own) is stopped by a pause, not paused: the resume
// gives it its own position as target and starts nothing.
TEST_F(ManipulatorTest, AMoveFoundUnderWayIsStoppedByAPauseAndNotResumed) {
  x_->SetState(Axis::kMoving);
  x_->SetPosition(1.0);
  m_.PauseAll();
  EXPECT_FALSE(x_->IsPaused());
  EXPECT_GE(dx_->stops.load(), 1);
  m_.ResumeAll();
  EXPECT_EQ(dx_->lastSteps.load(), 400);
  EXPECT_EQ(dx_->starts.load(), 0);
}

// A pause that comes right after a start, before any reading of the controller has told the axis it
// moves, pauses that move too: Resume starts it again instead of leaving it short of its target.
TEST_F(ManipulatorTest, APauseBeforeTheStartIsReadBackIsResumed) {
  x_->SetTargetPosition(5.0);
  ASSERT_TRUE(m_.StartAxis(x_));
  ASSERT_EQ(dx_->starts.load(), 1);
  ASSERT_FALSE(x_->IsMoving());  // no poll has read the controller yet
  m_.PauseAll();
  EXPECT_TRUE(x_->IsPaused());
  EXPECT_FALSE(y_->IsPaused());
  m_.ResumeAll();
  EXPECT_EQ(dx_->starts.load(), 2);
  EXPECT_EQ(dy_->starts.load(), 0);
}

// A master that was not paused leaves a branch move behind only where its own master was paused:
// here X leads Y and had no master, so after the resume neither moves as a branch.
TEST_F(ManipulatorTest, AResumeMarksBranchMovesByTheFirstMastersPause) {
  ASSERT_TRUE(m_.LinkAxes(x_, y_));
  x_->SetBranchMove(true);
  y_->SetPausedFlag(true);
  m_.ResumeAll();
  EXPECT_FALSE(x_->IsBranchMove());  // has dependants, was not paused: takes its (missing) master's flag
  EXPECT_FALSE(y_->IsBranchMove());  // its master X was not paused
  EXPECT_FALSE(m_.LinkAxes(y_, x_));  // and the reverse link would be a loop
  EXPECT_FALSE(m_.LinkAxes(x_, x_));
}

// What a remote move (ZeroMQ, QLN_MA_MoveTo, LV_*) makes of a rotary axis's target: with the
// shorter road a position in the range reached the shorter way round, from the folded position;
// without it a raw position.
TEST(ManipulatorRotary, RemoteTargetsTakeTheShorterWayAroundTheRange) {
  platform::ScriptedDialogs dialogs;
  struct Case {
    bool shorterRoad;
    double min, max, at, target, rawTarget;
  } cases[] = {
      {true, 0, 360, 350, 10, 370},     // around the end
      {true, 0, 360, 10, 350, -10},     // around the start
      {true, 0, 360, 0, 180, 180},      // a tie turns forward from 0
      {true, 0, 360, 180, 0, 0},        // and keeps the straight way back from 180
      {true, 0, 360, 350, 370, 370},    // a target beyond the range wraps
      {true, 0, 360, 350, -10, 350},    // -10 is 350: it stays
      {true, 0, 360, 370, 350, 350},    // from a raw 370 (reads 10): -20
      {true, -180, 180, 170, -170, 190},
      {false, 0, 360, 350, 10, 10},     // a raw position: back 340
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.shorterRoad ? "shorter " : "raw ") << c.at << " -> " << c.target);
    Manipulator m;
    auto* r = MakeQuietAxis<RotatoricAxis>("R", nullptr);
    r->SetMinPosition(c.min);
    r->SetMaxPosition(c.max);
    r->SetShorterRoad(c.shorterRoad);
    r->SetState(Axis::kFinished);
    r->SetMoveCompleted(true);
    r->SetPosition(c.at);
    r->SetDriverMoving(1);  // the counting driver reports no start: the run need not wait for one
    m.AddAxis(r);
    const double targets[] = {c.target};
    const double velocities[] = {1.0};
    EXPECT_TRUE(m.MoveAll(targets, velocities));
    EXPECT_NEAR(r->GetTargetPosition(true), c.rawTarget, 1e-9);
  }
  EXPECT_TRUE(dialogs.Shown().empty());
}

class CaptionObserver : public Observer {
 public:
  void Update(Parameters p) override {
    code = p.Code;
    text = p.Text;
  }
  int code = -1;
  AnsiString text;
};

TEST(ManipulatorObserver, ConfigPathSendsTheCaption) {
  HostTempDir dir;
  Manipulator::SetConfigIniFolder(dir.Path());
  Manipulator m;
  CaptionObserver o;
  m.Attach(&o);
  m.SetConfigPath("/lab/a.zcf");
  EXPECT_EQ(o.code, Parameters::kCaption);
  EXPECT_EQ(o.text, "Manipulator - /lab/a.zcf");
  EXPECT_NE(ReadAll(dir.Path() + "/config.ini").find("Path=/lab/a.zcf"), std::string::npos);
  m.Detach(&o);
  Manipulator::SetConfigIniFolder("");
}

TEST_F(ManipulatorTest, MagneticSilenceSavesAndRestoresTheCurrent) {
  dx_->normalCurrent = 0.7;
  m_.SetMagneticSilence(true);
  EXPECT_EQ(dx_->normalCurrent.load(), 0.0);
  EXPECT_TRUE(x_->IsMagneticSilence());
  m_.SetMagneticSilence(false);
  EXPECT_DOUBLE_EQ(dx_->normalCurrent.load(), 0.7);
  EXPECT_FALSE(x_->IsMagneticSilence());
}

}  // namespace
