// A manipulator loaded from its configuration file, moving two axes on a simulated QSD line.
#include <gtest/gtest.h>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "host_fixture.h"
#include "platform/dialog_service.h"
#include "tests/manipulator_qsd/qsd_line_fixture.h"

namespace {

std::string AxisSection(int index, const char* name, int address) {
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDeviceAddress=" + std::to_string(address) +
         "\nMotorLogicalGroup=1\nAxisPortNo=7\nProtocolTimeOut=250\nMotorStepsPerRev=400\nGear=1\n"
         "MinPosition=-100\nMaxPosition=100\nMinVelocity=0.1\nMaxVelocity=10\nVelocity=2\n"
         "Acceleration=20\nDeceleration=20\nEnableControlRange=0\n";
}

class ManipulatorOnQsdLine : public QsdLineTest {
 protected:
  void SetUp() override {
    QsdLineTest::SetUp();
    QSD::RegisterDriver();
    Manipulator::SetConfigIniFolder(dir_.Path());
  }
  void TearDown() override {
    Manipulator::SetConfigIniFolder("");
    QsdLineTest::TearDown();
  }
  platform::ScriptedDialogs dialogs_;
};

TEST_F(ManipulatorOnQsdLine, MoveAllBringsEveryAxisToItsTarget) {
  HostTempDir files;
  const std::string path = files.File(
      "qsd.zcf", "[Manipulator]\nAxesCount=2\n" + AxisSection(0, "X", 5) + AxisSection(1, "Y", 6));
  Manipulator m;
  m.Zelmar::Thread::Start();
  ASSERT_EQ(m.LoadConfiguration(path), 0);
  ASSERT_EQ(m.AxisCount(), 2);
  // Both controllers answered and were brought in step with the file before the move.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return m.GetState() == Manipulator::kAtRest && m.GetAxis(0)->IsDriverInSync() &&
               m.GetAxis(1)->IsDriverInSync() && !m.GetAxis(0)->IsReinitialisationRequested() &&
               !m.GetAxis(1)->IsReinitialisationRequested();
      },
      std::chrono::seconds(30)));
  const double targets[] = {1.5, -0.5};
  const double velocities[] = {2.0, 0.0};
  ASSERT_TRUE(m.MoveAll(targets, velocities));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return m.GetState() == Manipulator::kAtRest && m.GetAxis(0)->GetPosition(true) == 1.5 &&
               m.GetAxis(1)->GetPosition(true) == -0.5;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(sim_->State(5).target, 600);
  EXPECT_EQ(sim_->State(6).target, -200);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
  m.StopThreads();
}

}  // namespace
