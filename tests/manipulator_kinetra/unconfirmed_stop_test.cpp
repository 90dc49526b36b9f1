// What a controller has not confirmed, seen through the object interface of Kinetra.so by an
// outside host: a stop it left unanswered reads code 4 and "No Communication" from the moment
// StopAll returns, never moving, stopped or at rest, until the controller answers the stop; a
// start no reading has come back from reads moving, never "Motion finished".
#include <string>

#include "tests/manipulator_kinetra/kinetra_host.h"

namespace kinetra_test {
namespace {

// Q and D on the QSD line, on their own (no dependence). With the time-out of 250 ms, the driver
// takes 2.75 s of re-sends to find a silent controller by its reads.
std::string Pair(int timeOutMs = 250) {
  const std::string keys =
      "Gear=1\nMotorStepsPerRev=400\nVelocity=1\nMinVelocity=0.1\nMaxVelocity=10\nAcceleration=50\n"
      "Deceleration=50\nMinPosition=-100\nMaxPosition=100\nEnableControlRange=0\nLSEnabled=1\n"
      "ProtocolTimeOut=" + std::to_string(timeOutMs) + "\nCalibrated=1\n";
  return "[Manipulator]\nAxesCount=2\n"
         "[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\n" + keys +
         "[Axis1]\nName=D\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\n" + keys;
}

TEST_F(KinetraHost, AnAxisWhoseStopWentUnansweredReadsNoCommunicationUntilItIsConfirmed) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("pair.zcf", Pair())), 1);
  ASSERT_TRUE(AllReady(2));
  for (int axis : {0, 1}) object_->SetAxisTarget(Position(axis) + 20, axis);
  ASSERT_EQ(object_->RunAll(1), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving && qsd_->State(2).moving; }));
  qsd_->SetSilent(2, true);
  object_->StopAll();
  const AxisStatusRecord d = Status(1);
  EXPECT_EQ(d.code, 4) << d.text;
  EXPECT_NE(std::string(d.text).find("No Communication"), std::string::npos) << d.text;
  EXPECT_TRUE(WaitFor([&] { return !qsd_->State(1).moving; }));
  EXPECT_TRUE(qsd_->State(2).moving);
  EXPECT_EQ(Status(1).code, 4) << Status(1).text;
  qsd_->SetSilent(2, false);
  EXPECT_TRUE(WaitFor([&] { return !qsd_->State(2).moving && Status(1).code == 0; })) << Status(1).text;
}

// Q's controller takes the start and falls silent: until a reading of it has gone unanswered (its
// one try of 3 s: frames to the default group 255 are not sent again), Q reads moving
// ("Moving..."), the manipulator's state moving (0), never at rest; then no communication (4).
TEST_F(KinetraHost, AStartNoReadingCameBackFromReadsMovingNeverMotionFinished) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("slow.zcf", Pair(3000))), 1);
  ASSERT_TRUE(AllReady(2));
  qsd_->SilenceAfter(1, 'G');
  object_->SetAxisTarget(Position(0) + 20, 0);
  ASSERT_EQ(object_->RunAll(1), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving; }));
  const AxisStatusRecord q = Status(0);
  int32_t state = 0;
  ASSERT_EQ(object_->GetState(&state), 1);
  EXPECT_NE(std::string(q.text), "Motion finished");
  if (q.code != 4) {  // on a machine too slow to look within the 3 s, the read has given up
    EXPECT_EQ(q.code, 1) << q.text;
    EXPECT_EQ(std::string(q.text).rfind("Moving...", 0), 0u) << q.text;
    EXPECT_EQ(state, 0);
  }
  EXPECT_TRUE(WaitFor([&] { return Status(0).code == 4; }, 30)) << Status(0).text;
  qsd_->SetSilent(1, false);
  object_->StopAll();
  EXPECT_TRUE(WaitFor([&] { return !qsd_->State(1).moving && Status(0).code == 0; })) << Status(0).text;
}

}  // namespace
}  // namespace kinetra_test
