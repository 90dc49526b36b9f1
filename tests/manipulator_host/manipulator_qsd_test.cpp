// A manipulator loaded from its configuration file, moving two axes on a simulated QSD line.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "host_fixture.h"
#include "platform/dialog_service.h"
#include "tests/manipulator_qsd/qsd_line_fixture.h"

namespace {

// Replies are given five seconds, not the documented 250 ms: the simulator answers from a thread of
// this process, which a loaded machine may leave waiting for half a second. The documented time-outs
// are tested against a silent controller on the QSD line (manipulator_qsd_command_set_test).
std::string AxisSection(int index, const char* name, int address) {
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDeviceAddress=" + std::to_string(address) +
         "\nMotorLogicalGroup=1\nAxisPortNo=7\nProtocolTimeOut=5000\nMotorStepsPerRev=400\nGear=1\n"
         "MinPosition=-100\nMaxPosition=100\nMinVelocity=0.1\nMaxVelocity=10\nVelocity=2\n"
         "Acceleration=20\nDeceleration=20\nEnableControlRange=0\n";
}

// A rotary axis at 40 steps per degree, 90 degrees per second.
std::string RotarySection(int index, const char* name, int address) {
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDeviceAddress=" + std::to_string(address) +
         "\nMotorLogicalGroup=1\nAxisPortNo=7\nProtocolTimeOut=5000\nMotorStepsPerRev=400\nGear=36\n"
         "MinPosition=0\nMaxPosition=360\nMinVelocity=1\nMaxVelocity=180\nVelocity=90\n"
         "Acceleration=900\nDeceleration=900\nEnableControlRange=0\n";
}

class ManipulatorOnQsdLine : public QsdLineTest {
 protected:
  void SetUp() override {
    QsdLineTest::SetUp();
    sim_->AddController(7, 1);
    QSD::RegisterDriver();
    Manipulator::SetConfigIniFolder(dir_.Path());
  }
  void TearDown() override {
    m_.StopThreads();
    Manipulator::SetConfigIniFolder("");
    QsdLineTest::TearDown();
  }
  // Loads the file and waits until every controller answered and took its parameters.
  bool Load(const std::string& text) {
    path_ = files_.File("qsd.zcf", text);
    m_.Zelmar::Thread::Start();
    if (m_.LoadConfiguration(path_) != 0) return false;
    return WaitUntil(
        [&] {
          for (int i = 0; i < m_.AxisCount(); ++i) {
            Axis* a = m_.GetAxis(i);
            if (!a->IsDriverInSync() || a->IsReinitialisationRequested()) return false;
          }
          return m_.GetState() == Manipulator::kAtRest;
        },
        std::chrono::seconds(30));
  }
  bool Arrived(const std::vector<std::pair<int, double>>& positions) {
    return WaitUntil(
        [&] {
          if (m_.GetState() != Manipulator::kAtRest) return false;
          for (const auto& [axis, position] : positions)
            if (std::fabs(m_.GetAxis(axis)->GetPosition(true) - position) > 0.01) return false;
          return true;
        },
        std::chrono::seconds(30));
  }
  platform::ScriptedDialogs dialogs_;
  HostTempDir files_;
  std::string path_;
  Manipulator m_;
};

TEST_F(ManipulatorOnQsdLine, MoveAllBringsEveryAxisToItsTarget) {
  ASSERT_TRUE(Load("[Manipulator]\nAxesCount=2\n" + AxisSection(0, "X", 5) + AxisSection(1, "Y", 6)));
  const double targets[] = {1.5, -0.5};
  const double velocities[] = {2.0, 0.0};
  ASSERT_TRUE(m_.MoveAll(targets, velocities));
  EXPECT_TRUE(Arrived({{0, 1.5}, {1, -0.5}}));
  EXPECT_EQ(sim_->State(5).target, 600);
  EXPECT_EQ(sim_->State(6).target, -200);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
}

// The rotation R turns; X and Y keep a point of a 2 mm thick sample in place: X by R sin(delta),
// Y by -R (1 - cos(delta)) for a positive turn and +R (1 - cos|delta|) for a negative one.
TEST_F(ManipulatorOnQsdLine, ACompensationMoveShiftsXAndYByTheCircleOfTheSample) {
  ASSERT_TRUE(Load("[Manipulator]\nAxesCount=3\nIsRotatoric2=1\n"
                   "[Compensation]\nCompensationXName=X\nCompensationYName=Y\nCompensationTetaName=R\n"
                   "MoveCompensation=1\n"
                   "[CompensationConfig]\nCountCompensationConfig=1\n"
                   "[CompensationConfig0]\nSimpleThiskness=2\nNameConfigCompensation=sample\n" +
                   AxisSection(0, "X", 5) + AxisSection(1, "Y", 6) + RotarySection(2, "R", 7)));
  EXPECT_TRUE(WaitUntil([&] { return m_.IsCompensationComplete(); }));
  m_.ApplyCompensationConfig("sample");
  Axis* r = m_.GetAxis(2);
  ASSERT_EQ(m_.GetCompensationMainAxis(), r);
  EXPECT_DOUBLE_EQ(r->GetSimpleThiskness(), 2.0);
  ASSERT_EQ(r->CompensationAxisList().size(), 2u);

  r->SetTargetPosition(90.0);
  ASSERT_EQ(r->StartMove(false, true), 0);
  EXPECT_TRUE(Arrived({{0, 2.0}, {1, -2.0}, {2, 90.0}}));
  r->SetTargetPosition(30.0);  // -60 degrees
  ASSERT_EQ(r->StartMove(false, true), 0);
  EXPECT_TRUE(Arrived({{0, 2.0 - 2.0 * std::sqrt(3.0) / 2.0}, {1, -2.0 + 1.0}, {2, 30.0}}));
  EXPECT_NEAR(sim_->State(5).position, 400 * (2.0 - std::sqrt(3.0)), 1);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
}

// R1 turns about X: the pivot (0, 0, 2) goes to (0, -2, 0) at 90 degrees, so Y and Z move it back
// by its displacement: +2 each.
TEST_F(ManipulatorOnQsdLine, AZalarMoveCarriesThePivotBack) {
  ASSERT_TRUE(Load("[Manipulator]\nAxesCount=3\nIsRotatoric2=1\n" + AxisSection(0, "Y", 5) +
                   "ZalarTypeAxis=2\n" + AxisSection(1, "Z", 6) + "ZalarTypeAxis=3\n" + RotarySection(2, "A", 7) +
                   "ZalarTypeAxis=4\n"));
  m_.SetZalarPoint(2.0, 3);
  m_.SetZalarMove(true);
  Axis* a = m_.GetAxis(2);
  ASSERT_EQ(a->ZalarAxisList().size(), 2u);
  a->SetTargetPosition(90.0);
  ASSERT_EQ(a->StartMove(false, true), 0);
  EXPECT_TRUE(Arrived({{0, 2.0}, {1, 2.0}, {2, 90.0}}));
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
}

// The controller holds its distances and ramps in motor steps. When the axis's units per revolution
// change (1 to 4 mm a turn), its next reading sends them again: the ramp words and the backward
// distance follow at once, with no restart of the axis or the controller.
TEST_F(ManipulatorOnQsdLine, NewUnitsPerRevolutionReachTheControllerAsNewStepValues) {
  ASSERT_TRUE(Load("[Manipulator]\nAxesCount=1\n" + AxisSection(0, "X", 5) + "BLSDistance=0.5\n"));
  // 1e7 x units / ramp / (steps x gear); 0.5 mm x 400 x gear / units.
  ASSERT_TRUE(WaitUntil([&] { return sim_->State(5).decelWord == 1250 && sim_->State(5).blsDistance == 200; }))
      << sim_->State(5).decelWord << " " << sim_->State(5).blsDistance;
  m_.GetAxis(0)->SetUnitsPerRevolution(4.0);
  EXPECT_TRUE(WaitUntil([&] {
    const qsdsim::QsdControllerState s = sim_->State(5);
    return s.accelWord == 5000 && s.decelWord == 5000 && s.blsDistance == 50;
  })) << sim_->State(5).accelWord << " " << sim_->State(5).decelWord << " " << sim_->State(5).blsDistance;
  EXPECT_TRUE(WaitUntil([&] { return !m_.GetAxis(0)->AreStepValuesOwed(); }));
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
}

}  // namespace
