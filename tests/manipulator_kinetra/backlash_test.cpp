// Backlash elimination on the simulated QSD line, driven through the object interface of Kinetra.so:
// the overshoot never takes an axis beyond its range, and a move that runs into a limit switch ends
// there. The simulated controllers record where each leg of a move was sent.
#include <cmath>
#include <string>
#include <vector>

#include "kinetra_host.h"

namespace kinetra_test {
namespace {

constexpr int kX = 0, kR = 1, kY = 2;
constexpr const char* kNames[] = {"X", "R", "Y"};

bool Near(double a, double b) { return std::fabs(a - b) < 0.01; }

std::string WithRange(std::string keys, const char* range) {
  keys.replace(keys.find("MinPosition=-100\nMaxPosition=100"), 32, range);
  return keys;
}

// X and Y, linear, -10 to 10 mm, make their final approach forward and backward over 2 mm; R, a full
// circle, forward over 2 degrees. Controllers 1, 2 and 3 of the QSD line.
std::string BacklashMachine() {
  const std::string linear = WithRange(CommonKeys(), "MinPosition=-10\nMaxPosition=10") + "Calibrated=1\n";
  std::string rotary = WithRange(CommonKeys(), "MinPosition=0\nMaxPosition=360");
  rotary.replace(rotary.find("Gear=1\n"), 7, "Gear=36\n");
  return "[Manipulator]\nAxesCount=3\nIsRotatoric1=1\n"
         "[Axis0]\nName=X\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\nBacklashControlName=Forward\n" +
         linear +
         "[Axis1]\nName=R\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\nBacklashControlName=Forward\n" +
         rotary +
         "[Axis2]\nName=Y\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=3\nBacklashControlName=Backward\n" +
         linear +
         "[XForward backlash elimination]\nBacklash=2\n[RForward backlash elimination]\nBacklash=2\n"
         "[YBackward backlash elimination]\nBacklash=2\n";
}

// X at "Forward" over 2 mm, as above, leads D (factor 1), which makes its final approach forward over
// 1 mm. Controllers 1 and 2.
std::string LeaderAndFollower() {
  const std::string linear = WithRange(CommonKeys(), "MinPosition=-10\nMaxPosition=10");
  return "[Manipulator]\nAxesCount=2\n"
         "[Axis0]\nName=X\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\nBacklashControlName=Forward\n"
         "CountAxisDependence=1\nAxisDependence0=D\n" +
         linear +
         "[Axis1]\nName=D\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\nBacklashControlName=Forward\n"
         "FactorDependency=1\n" +
         linear + "[XForward backlash elimination]\nBacklash=2\n[DForward backlash elimination]\nBacklash=1\n";
}

class Backlash : public KinetraHost {
 protected:
  void SetUp() override {
    KinetraHost::SetUp();
    qsd_->AddController(3);
  }
  // The limit switches of the controller's axis at these places (mm on X and Y).
  void Switches(int address, double backward, double forward) {
    ASSERT_TRUE(qsd_->With(address, [&](qsdsim::QsdController& c) {
      c.State().hasLimits = true;
      c.State().backwardLimit = backward * kStepsPerMm;
      c.State().forwardLimit = forward * kStepsPerMm;
    }));
  }
  bool LoadMachine() {
    return Create() != nullptr && Load(File("backlash.zcf", BacklashMachine())) == 1 && AllReady(3);
  }
  // The targets of the legs the controller started since it had started `from` of them.
  std::vector<int32_t> LegsSince(int address, size_t from) {
    std::vector<int32_t> targets;
    const auto legs = qsd_->State(address).legs;
    for (size_t i = from; i < legs.size(); ++i) targets.push_back(legs[i].to);
    return targets;
  }
  double Target(int axis) {
    double p[3] = {}, t[3] = {}, v[3] = {};
    object_->ReadPositions(p, t, v, 3);
    return t[axis];
  }
};

// Switches half a millimetre beyond X's and Y's range ends: an overshoot past an end would run into
// them. The overshoot stops at the range end and the way back is what it left; a target on the end
// leaves no room, and the axis goes straight there. A full circle has no end: R's overshoot goes on
// below its zero.
TEST_F(Backlash, TheOvershootStaysWithinTheRange) {
  Switches(1, -10.5, 10.5);
  Switches(3, -10.5, 10.5);
  ASSERT_TRUE(LoadMachine());
  const struct {
    const char* name;
    int axis, address;
    double target;
    std::vector<int32_t> legs;  // steps
  } cases[] = {
      {"X down to 0.5 mm short of its lower end", kX, 1, -9.5, {-4000, -3800}},
      {"X down onto its lower end", kX, 1, -10.0, {-4000}},
      {"Y up to 0.5 mm short of its upper end", kY, 3, 9.5, {4000, 3800}},
      {"R up, no overshoot", kR, 2, 10.0, {400}},
      {"R down across its zero", kR, 2, 1.0, {-40, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = qsd_->State(c.address).legs.size();
    ASSERT_EQ(object_->SetAxisTarget(c.target, c.axis), 1);
    ASSERT_EQ(object_->MoveAxis(kNames[c.axis]), 1);
    EXPECT_TRUE(WaitFor([&] {
      return Status(c.axis).arrived && !qsd_->State(c.address).moving && Near(Position(c.axis), c.target);
    }, 30)) << Position(c.axis) << " " << Status(c.axis).text;
    EXPECT_EQ(LegsSince(c.address, before), c.legs);
    const AxisStatusRecord status = Status(c.axis);
    EXPECT_STREQ(status.text, "Motion finished");
    if (c.axis != kR) {
      EXPECT_EQ(status.calibrated, 1) << "the axis ran into a switch";
    }
  }
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
}

// X's backward switch lies 0.2 mm inside its range, in the way of the overshoot to -9.5 mm. The
// move ends on the switch: no way back starts from there, X reads the switch and the target it was
// asked for, not "Motion finished" somewhere else.
TEST_F(Backlash, AMoveThatRunsIntoALimitSwitchEndsThere) {
  Switches(1, -9.8, 10.5);
  ASSERT_TRUE(LoadMachine());
  const size_t before = qsd_->State(1).legs.size();
  ASSERT_EQ(object_->SetAxisTarget(-9.5, kX), 1);
  ASSERT_EQ(object_->MoveAxis("X"), 1);
  ASSERT_TRUE(WaitFor([&] {
    return Status(kX).arrived && std::string(Status(kX).text) == "On backward limit switch";
  }, 30)) << Status(kX).text << " at " << Position(kX);
  // A way back would start at the reading that found the move's end: X is read a few times more.
  const uint32_t heard = qsd_->State(1).commandsHandled;
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).commandsHandled >= heard + 6; }));
  EXPECT_EQ(LegsSince(1, before), std::vector<int32_t>{-4000});
  EXPECT_FALSE(qsd_->State(1).moving);
  EXPECT_NEAR(qsd_->State(1).position, -9.8 * kStepsPerMm, 1);
  const AxisStatusRecord status = Status(kX);
  EXPECT_STREQ(status.text, "On backward limit switch");
  EXPECT_EQ(status.code, KINETRA_AXIS_LIMIT);
  EXPECT_EQ(status.calibrated, 0);
  EXPECT_TRUE(Near(Target(kX), -9.5)) << Target(kX);
  EXPECT_TRUE(Near(Position(kX), -9.8)) << Position(kX);
  int32_t state = 0;
  ASSERT_EQ(object_->GetState(&state), 1);
  EXPECT_EQ(state, KINETRA_STATE_AT_REST);
}

// X's 2 mm overshoot would take D 2 mm past its target and cover D's own 1 mm. Cut to 0.5 mm by X's
// range, it does not: D makes its own, and its last leg is its final approach over its whole 1 mm.
TEST_F(Backlash, AFollowerMakesItsOwnOvershootWhereTheRangeShortenedItsLeaders) {
  Switches(1, -10.5, 10.5);
  Switches(2, -100, 100);  // D follows X down 10 mm
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("follower.zcf", LeaderAndFollower())), 1);
  ASSERT_TRUE(AllReady(2));
  const size_t leader = qsd_->State(1).legs.size();
  ASSERT_EQ(object_->SetAxisTarget(-9.5, kX), 1);
  ASSERT_EQ(object_->MoveAxis("X"), 1);
  EXPECT_TRUE(WaitFor([&] {
    return Status(0).arrived && Status(1).arrived && !qsd_->State(1).moving && !qsd_->State(2).moving &&
           Near(Position(0), -9.5) && Near(Position(1), 0.0);
  }, 30)) << Position(0) << " " << Position(1);
  EXPECT_EQ(LegsSince(1, leader), (std::vector<int32_t>{-4000, -3800}));
  const auto legs = qsd_->State(2).legs;
  ASSERT_FALSE(legs.empty());
  EXPECT_NEAR(legs.back().to - legs.back().from, 1.0 * kStepsPerMm, 1);
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
}

}  // namespace
}  // namespace kinetra_test
