// A stop that a controller left unanswered, seen through the object interface of Kinetra.so by an
// outside host: from the moment StopAll returns, the silent controller's axis reads code 4 and
// "No Communication", never moving, stopped or at rest, until the controller answers the stop.
#include <string>

#include "tests/manipulator_kinetra/kinetra_host.h"

namespace kinetra_test {
namespace {

// Q and D on the QSD line, on their own (no dependence), with a short time-out: the driver takes
// 2.75 s of re-sends to find a silent controller by its reads.
std::string Pair() {
  const std::string keys =
      "Gear=1\nMotorStepsPerRev=400\nVelocity=1\nMinVelocity=0.1\nMaxVelocity=10\nAcceleration=50\n"
      "Deceleration=50\nMinPosition=-100\nMaxPosition=100\nEnableControlRange=0\nLSEnabled=1\n"
      "ProtocolTimeOut=250\nCalibrated=1\n";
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

}  // namespace
}  // namespace kinetra_test
