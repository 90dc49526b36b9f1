// A stop owed to a silent controller and a configuration loaded meanwhile, through the object
// interface of the built Kinetra.so: a file that still gives some axis that controller loads and the
// controller hears the stop first when it answers; a file that gives no axis that controller is
// refused, naming the axis and the controller, and loads once the controller has answered.
#include <string>

#include "tests/manipulator_kinetra/kinetra_host.h"
#include "tests/manipulator_kinetra/owed_stop.h"

namespace {

using namespace kinetra_test;

constexpr int kQ = 0, kY = 1;

// Q at address 1 and Y at address 2 on the QSD line; the short time-out lets the stop's re-sends
// to a silent controller end soon.
std::string AxisSection(int index, const std::string& name, int address, int port = kCom) {
  std::string keys = CommonKeys();
  keys.replace(keys.find("ProtocolTimeOut=5000"), 20, "ProtocolTimeOut=250");
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDriverType=0\nAxisPortNo=" +
         std::to_string(port) + "\nMotorDeviceAddress=" + std::to_string(address) + "\nCalibrated=1\n" + keys;
}

std::string Rig() { return "[Manipulator]\nAxesCount=2\n" + AxisSection(0, "Q", 1) + AxisSection(1, "Y", 2); }

class OwedStopLoad : public KinetraHost {
 protected:
  // Y on its way to 80 mm at 1 mm/s; its controller goes silent and hears none of the stop that
  // follows: once the stop's re-sends are over, the poll sends it again and again (it is owed).
  void OweYAStop(const std::string& rig) {
    ASSERT_NE(Create(), nullptr);
    ASSERT_EQ(Load(rig), 1);
    ASSERT_TRUE(AllReady(2));
    ASSERT_EQ(object_->SetAxisVelocity(1, kY), 1);
    ASSERT_EQ(object_->SetAxisTarget(80, kY), 1);
    ASSERT_EQ(object_->RunAll(1), 1);
    ASSERT_TRUE(WaitFor([&] { return qsd_->State(2).moving; }));
    qsd_->SetSilent(2, true);
    ASSERT_EQ(object_->StopAll(), 1);
    owed_stop::ExpectOwed(*qsd_, 2, "Y");
  }
  // Y's controller answers again: the stop is the first thing it hears, and it stands where it was.
  void YAnswersAndStops() {
    qsd_->With(2, [](qsdsim::QsdController& c) { c.State().heard.clear(); });
    const double travelled = qsd_->State(2).travelled;
    qsd_->SetSilent(2, false);
    ASSERT_TRUE(WaitFor([&] { return !qsd_->State(2).moving; }, 20)) << "Y's controller drove on to its target";
    const auto heard = qsd_->State(2).heard;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), 'H') << "it heard " << std::string(heard.begin(), heard.end());
    EXPECT_LT(qsd_->State(2).travelled - travelled, 2 * kStepsPerMm);
  }
  void Delete() {
    Bounded("deleting the manipulator", 60, [this] { delete object_; });
    object_ = nullptr;
  }
  // The message the loader shows when it refuses the file.
  static std::string NotLoaded(const std::string& path, const std::string& why) {
    return "The configuration file " + path + " is not loaded: " + why;
  }
};

TEST_F(OwedStopLoad, AFileThatKeepsTheControllerLoadsOneThatDropsItIsRefusedUntilItAnswers) {
  const std::string owed =
      "a stop is still owed to the controller of axis Y (address 2 in group 255 on COM7), which no axis of this file "
      "talks to: load again once that controller answers";
  const struct {
    const char* name;
    std::string file;
    bool loads;
  } cases[] = {
      {"the same file", Rig(), true},
      {"the axes in another order", "[Manipulator]\nAxesCount=2\n" + AxisSection(0, "Y", 2) + AxisSection(1, "Q", 1),
       true},
      {"Y at another address", "[Manipulator]\nAxesCount=2\n" + AxisSection(0, "Q", 1) + AxisSection(1, "Y", 3), false},
      {"Y on another line", "[Manipulator]\nAxesCount=2\n" + AxisSection(0, "Q", 1) + AxisSection(1, "Y", 2, 8),
       false},
      {"no Y", "[Manipulator]\nAxesCount=1\n" + AxisSection(0, "Q", 1), false},
  };
  const std::string rig = File("rig.zcf", Rig());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OweYAStop(rig);
    if (HasFatalFailure()) return;
    const std::string path = File("other.zcf", c.file);
    dialogs_.Clear();
    EXPECT_EQ(Load(path), c.loads ? 1 : -1);
    if (c.loads) {
      EXPECT_FALSE(Shown(NotLoaded(path, owed)));
    } else {
      EXPECT_TRUE(Shown(NotLoaded(path, owed))) << (dialogs_.Shown().empty() ? "" : dialogs_.Shown().back().text);
      EXPECT_EQ(AxesCount(), 2);  // nothing loaded
    }
    YAnswersAndStops();
    if (HasFailure()) return;  // the next case needs Y at rest
    if (!c.loads) {
      // Confirmed: the file loads now.
      EXPECT_TRUE(WaitFor([&] { return Status(kY).code == 0; }));
      EXPECT_EQ(Load(path), 1);
    }
    Delete();
  }
}

// The object is deleted while Y's stop is owed (as a host does to load another file): a new object
// refuses a file without Y's controller, loads one with it, and that controller hears the stop first.
TEST_F(OwedStopLoad, AStopLeftByADeletedObjectKeepsItsControllerInTheNextLoad) {
  const std::string rig = File("rig.zcf", Rig());
  OweYAStop(rig);
  if (HasFatalFailure()) return;
  Delete();
  ASSERT_NE(Create(), nullptr);
  const std::string other = File("other.zcf", "[Manipulator]\nAxesCount=2\n" + AxisSection(0, "Q", 1) +
                                                   AxisSection(1, "Y", 3));
  dialogs_.Clear();
  EXPECT_EQ(Load(other), -1);
  EXPECT_TRUE(Shown(NotLoaded(other, "a stop is still owed to the controller of axis Y (address 2 in group 255 on "
                                     "COM7) of a configuration closed before, and no axis of this file talks to that "
                                     "controller: load one that does, and the stop goes to that controller first when "
                                     "it answers")))
      << (dialogs_.Shown().empty() ? "" : dialogs_.Shown().back().text);
  EXPECT_EQ(AxesCount(), 0);
  EXPECT_EQ(Load(rig), 1);
  YAnswersAndStops();
  EXPECT_TRUE(WaitFor([&] { return Status(kQ).code == 0 && Status(kY).code == 0; }));
}

}  // namespace
