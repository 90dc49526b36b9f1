// Keys of the configuration file whose absence or value is easy to lose, through Kinetra.so's object
// interface on the QSD simulator's line: LSEnabled decides whether the controllers' limit switches
// are ever set, also after a controller restarts; ErrorOutsideRange goes back into the file a save
// writes as the file held it.
#include <cmath>
#include <fstream>

#include "kinetra_host.h"

namespace kinetra_test {
namespace {

// One key of one section as the file on disk holds it; "(none)" when it holds no such key.
std::string KeyIn(const std::string& path, const std::string& section, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[" + section + "]";
    } else if (inSection && line.rfind(key + "=", 0) == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return "(none)";
}

std::string QsdAxis(const char* name, int address, const std::string& keys) {
  return "Name=" + std::string(name) + "\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=" +
         std::to_string(address) + "\n" + keys;
}

// The limit-switch commands a controller heard since the line's frames were last recorded afresh.
uint32_t SwitchCommands(const qsdsim::QsdSimulator& qsd, int address) {
  uint32_t n = 0;
  for (const auto& frame : qsd.RecordedFrames())
    n += frame.address == address && (frame.command == 'L' || frame.command == 'E');
  return n;
}

// Q's section has no LSEnabled, D's says off; both controllers start with their switches locked.
// After the load, and after each controller restarts (its switches on again, as at power-on), the
// parameter write locks D's again and leaves Q's alone: Q's state taken from its first reading is
// what the windows show and a save writes, never a reason to switch them.
TEST_F(KinetraHost, AfterAControllerRestartOnlyAFileWithLSEnabledHasTheLimitSwitchesSet) {
  std::string keys = CommonKeys();
  keys.erase(keys.find("LSEnabled=1\n"), 12);
  for (int address : {1, 2}) qsd_->With(address, [](qsdsim::QsdController& c) { c.State().lockedLS = 'O'; });
  ASSERT_NE(Create(), nullptr);
  qsd_->RecordFrames(true);
  const std::string path = File("switches.zcf", "[Manipulator]\nAxesCount=2\n[Axis0]\n" + QsdAxis("Q", 1, keys) +
                                                    "[Axis1]\n" + QsdAxis("D", 2, "LSEnabled=0\n" + keys));
  ASSERT_EQ(Load(path), 1);
  // The parameter write ends with the ramps (1e7 / 50 / 400 steps): it has passed the switches.
  constexpr int32_t kRampWord = 500;
  auto settled = [&] {
    return WaitFor([&] {
      return Status(0).code == 0 && Status(1).code == 0 && qsd_->State(1).decelWord == kRampWord &&
             qsd_->State(2).decelWord == kRampWord;
    });
  };
  ASSERT_TRUE(settled());
  for (int address : {1, 2}) {
    EXPECT_EQ(qsd_->State(address).lockedLS, 'O') << address;
    EXPECT_EQ(SwitchCommands(*qsd_, address), 0u) << address;  // they were as the file wants
  }
  // A save writes the state Q's controller showed; the axis goes on without the key until a load.
  EXPECT_EQ(object_->SaveConfiguration(const_cast<char*>(path.c_str())), 1);
  EXPECT_EQ(KeyIn(path, "Axis0", "LSEnabled"), "0");
  EXPECT_EQ(KeyIn(path, "Axis1", "LSEnabled"), "0");

  qsd_->RecordFrames(false);  // from the restart on
  qsd_->RecordFrames(true);
  for (int address : {1, 2}) qsd_->With(address, [](qsdsim::QsdController& c) { c.PowerCycle(); });
  ASSERT_TRUE(settled());
  EXPECT_EQ(object_->SetAxisTarget(1.0, 0), 1);
  ASSERT_EQ(object_->MoveAxis("Q"), 1);
  ASSERT_TRUE(WaitFor([&] { return Status(0).arrived && std::fabs(Position(0) - 1.0) < 0.01; }));
  EXPECT_NEAR(qsd_->State(1).position, 1.0 * kStepsPerMm, 1);
  EXPECT_EQ(qsd_->State(1).lockedLS, 'N');
  EXPECT_EQ(SwitchCommands(*qsd_, 1), 0u) << "Q's switches were touched after the restart";
  EXPECT_EQ(qsd_->State(2).lockedLS, 'O');
  EXPECT_GE(SwitchCommands(*qsd_, 2), 1u);

  // The saved file has the key: loaded again, it sets Q's switches as the save wrote them.
  Bounded("deleting the manipulator", 60, [this] { delete object_; });
  object_ = nullptr;
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(path), 1);
  EXPECT_TRUE(WaitFor([&] { return qsd_->State(1).lockedLS == 'O' && Status(0).code == 0; }));
  for (const auto& d : dialogs_.Shown())
    if (d.caption != "Information") ADD_FAILURE() << d.caption << ": " << d.text;
}

// ErrorOutsideRange goes back as the file held it, into the file loaded (Save) and into a new one
// (Save As): range control off loads the flag cleared (the axis is at rest, not in its range error),
// and that clears nothing in the file. A set flag keeps the axis in its range error.
TEST_F(KinetraHost, ASaveKeepsErrorOutsideRangeAsTheFileHeldIt) {
  std::string keys = CommonKeys();
  keys.erase(keys.find("EnableControlRange=0\n"), 21);
  const struct Case {
    const char* keys;
    const char* saved;
    bool inError;
  } cases[] = {
      {"EnableControlRange=0\nErrorOutsideRange=1\n", "1", false},
      {"EnableControlRange=1\nErrorOutsideRange=1\n", "1", true},
      {"EnableControlRange=0\nErrorOutsideRange=0\n", "0", false},
      {"EnableControlRange=1\n", "0", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string path = File("range" + std::to_string(n) + ".zcf",
                                  "[Manipulator]\nAxesCount=1\n[Axis0]\n" + QsdAxis("Q", 1, c.keys + keys));
    const std::string other = File("range" + std::to_string(n) + "-as.zcf", "");
    ++n;
    ASSERT_NE(Create(), nullptr);
    ASSERT_EQ(Load(path), 1);
    ASSERT_TRUE(WaitFor([&] {
      const std::string text = Status(0).text;
      return c.inError ? text.find("Error outside range") != std::string::npos : Status(0).code == 0;
    })) << Status(0).text;
    EXPECT_EQ(object_->SaveConfiguration(const_cast<char*>(path.c_str())), 1);
    EXPECT_EQ(KeyIn(path, "Axis0", "ErrorOutsideRange"), c.saved);
    EXPECT_EQ(object_->SaveConfiguration(const_cast<char*>(other.c_str())), 1);
    EXPECT_EQ(KeyIn(other, "Axis0", "ErrorOutsideRange"), c.saved);
    EXPECT_EQ(KeyIn(other, "Axis0", "EnableControlRange"), KeyIn(path, "Axis0", "EnableControlRange"));
    Bounded("deleting the manipulator", 60, [this] { delete object_; });
    object_ = nullptr;
  }
}

// The range error cleared (here by the controller's restart) is what the file holds at once and
// what the next save writes.
TEST_F(KinetraHost, AClearedRangeErrorIsWhatTheNextSaveWrites) {
  std::string keys = CommonKeys();
  keys.erase(keys.find("EnableControlRange=0\n"), 21);
  const std::string path = File("cleared.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\n" +
                                                   QsdAxis("Q", 1, "EnableControlRange=1\nErrorOutsideRange=1\n" + keys));
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(path), 1);
  ASSERT_TRUE(WaitFor([&] { return std::string(Status(0).text).find("Error outside range") != std::string::npos; }));
  qsd_->With(1, [](qsdsim::QsdController& c) { c.PowerCycle(); });
  ASSERT_TRUE(WaitFor([&] { return KeyIn(path, "Axis0", "ErrorOutsideRange") == "0"; }));
  ASSERT_TRUE(WaitFor([&] { return std::string(Status(0).text).find("Error outside range") == std::string::npos; }));
  EXPECT_EQ(object_->SaveConfiguration(const_cast<char*>(path.c_str())), 1);
  EXPECT_EQ(KeyIn(path, "Axis0", "ErrorOutsideRange"), "0");
}

}  // namespace
}  // namespace kinetra_test
