// The controller pages' rules, without a window: what a read-back stores and reports, the order of
// the writes every controller on a line hears, the PLC buttons of each driver type, and the gate
// that holds a driver's end until the page's use of it is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/controller_broadcast.h"
#include "drivers/manipulator/ui/controllers/driver_use_gate.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"

namespace {

using motor_page::ReadBackCollector;

TEST(ReadBackCollector, StoresWhatWasReadAndNamesTheRestInOrder) {
  struct Case {
    const char* what;
    bool hardwareReset;
    std::vector<int> results;  // the driver's answers to "A ", "B ", "C "
    int stored;                // how many stores ran
    const char* failures;
  } cases[] = {
      {"all read", false, {0, 0, 0}, 3, ""},
      {"one missing", false, {0, MotorDriver::kNoAnswer, 0}, 2, "B "},
      {"two missing, in the order read", false, {MotorDriver::kWrongState, 0, MotorDriver::kNoAnswer}, 1, "A C "},
      {"hardware reset: nothing stored, all named", true, {0, 0, 0}, 0, "A B C "},
  };
  const char* names[] = {"A ", "B ", "C "};
  for (const Case& c : cases) {
    ReadBackCollector reads(c.hardwareReset);
    int stored = 0;
    for (size_t i = 0; i < 3; ++i) reads.Read(c.results[i], names[i], [&] { ++stored; });
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(reads.Failures(), c.failures) << c.what;
    EXPECT_EQ(reads.Failed(), std::string(c.failures) != "") << c.what;
  }
}

TEST(ReadBackCollector, TheMessageJoinsTheCommonAndThePagesMisses) {
  ReadBackCollector base, page;
  base.Read(MotorDriver::kNoAnswer, "Acceleration ", [] {});
  page.Miss("Pulses ");
  const auto partial = motor_page::ReadBackMessage(false, base, page);
  EXPECT_EQ(partial.caption, "Warning");
  EXPECT_EQ(partial.text,
            "Not all parameters have been correctly received. The following parameters were received incorrectly: "
            "Acceleration  Pulses ");
  EXPECT_EQ(motor_page::ReadBackMessage(false, ReadBackCollector(), ReadBackCollector()).caption, "Information");
  EXPECT_EQ(motor_page::ReadBackMessage(true, ReadBackCollector(true), ReadBackCollector()).text,
            "In the state Hardware Reset parameters can't be read");
  EXPECT_TRUE(motor_page::IsHardwareReset(3));
  EXPECT_FALSE(motor_page::IsHardwareReset(0));
}

TEST(PlcButtons, EachDriverTypeShowsButtonsThatChooseItAgain) {
  using Link = motor_page::PlcButtons::Link;
  struct Case {
    int type;
    bool fx, tcpShown;
    Link link;
  } cases[] = {
      {motor_page::kPlcQOverCom, false, true, Link::kCom},
      {motor_page::kPlcQOverTcp, false, true, Link::kTcp},
      {motor_page::kPlcFx, true, false, Link::kCom},
  };
  for (const Case& c : cases) {
    const motor_page::PlcButtons b = motor_page::PlcButtonsOf(c.type);
    EXPECT_EQ(b.fx, c.fx) << c.type;
    EXPECT_EQ(b.tcpShown, c.tcpShown) << c.type;
    EXPECT_EQ(b.link, c.link) << c.type;
    EXPECT_EQ(motor_page::ServoPlcType(b.fx, !b.fx, b.link == Link::kCom, b.link == Link::kTcp), c.type) << c.type;
  }
  // No PLC, or one the page does not know: Q shown, the link buttons as they were.
  for (int type : {motor_page::kNoPlc, 7}) {
    const motor_page::PlcButtons b = motor_page::PlcButtonsOf(type);
    EXPECT_FALSE(b.fx);
    EXPECT_TRUE(b.tcpShown);
    EXPECT_EQ(b.link, Link::kAsBefore);
  }
}

// A controller line that records what the driver sends, and answers as told.
class RecordingDriver : public MotorDriver {
 public:
  std::vector<std::string> log;
  int writeAnswer = kDone;
  int versionAnswer = kDone;

  int Start() override { return kDone; }
  int StartContinuous() override { return kDone; }
  void Calibrate(int) override {}
  int Stop(bool) override { return kDone; }
  int ReadStatus(int*, int*, int*) override { return kDone; }
  int SetSteps(int) override { return kDone; }
  int GetSteps(int*) override { return kDone; }
  AnsiString TypeName() override { return "Recording"; }

  void SetAddress(int a) override { log.push_back("address " + std::to_string(a)); }
  void SetGroup(int g) override { log.push_back("group " + std::to_string(g)); }
  int ClearError() override {
    log.push_back("clear");
    return kDone;
  }
  int WriteDeviceAddress(int a) override {
    log.push_back("write address " + std::to_string(a));
    return writeAnswer;
  }
  int WriteDeviceGroup(int g) override {
    log.push_back("write group " + std::to_string(g));
    return writeAnswer;
  }
  int GetVersion(int*) override {
    log.push_back("version");
    return versionAnswer;
  }
};

TEST(ControllerBroadcast, ANewAddressGoesToEveryControllerThenTheControllerMustAnswerThere) {
  const std::vector<std::string> sent{"address 255", "group 255", "clear", "write address 7", "address 7", "group 3"};
  struct Case {
    const char* what;
    int writeAnswer, versionAnswer, result;
    bool asked;
  } cases[] = {
      {"answers at the new address", MotorDriver::kDone, MotorDriver::kDone, MotorDriver::kDone, true},
      {"a broadcast gets no reply: the new address tells", MotorDriver::kNoAnswer, MotorDriver::kDone,
       MotorDriver::kDone, true},
      {"silent at the new address", MotorDriver::kDone, MotorDriver::kNoAnswer, MotorDriver::kNoAnswer, true},
      {"the write failed: not asked", MotorDriver::kWrongState, MotorDriver::kDone, MotorDriver::kWrongState, false},
  };
  for (const Case& c : cases) {
    RecordingDriver driver;
    driver.writeAnswer = c.writeAnswer;
    driver.versionAnswer = c.versionAnswer;
    EXPECT_EQ(controller_broadcast::SendAddress(driver, 7, 3), c.result) << c.what;
    std::vector<std::string> expected = sent;
    if (c.asked) expected.push_back("version");
    EXPECT_EQ(driver.log, expected) << c.what;
  }
}

TEST(ControllerBroadcast, ANewGroupGoesToTheWholeAddressThenTheControllerMustAnswerInIt) {
  RecordingDriver driver;
  EXPECT_EQ(controller_broadcast::SendGroup(driver, 4), MotorDriver::kDone);
  EXPECT_EQ(driver.log, (std::vector<std::string>{"group 255", "clear", "write group 4", "group 4", "version"}));
  // Unlike an address, a group write that got no reply is not taken as sent.
  RecordingDriver silent;
  silent.writeAnswer = MotorDriver::kNoAnswer;
  EXPECT_EQ(controller_broadcast::SendGroup(silent, 4), MotorDriver::kNoAnswer);
  EXPECT_EQ(silent.log.back(), "group 4");
}

TEST(DriverUseGate, DetachWaitsForTheUseUnderWayAndRefusesEveryLaterOne) {
  DriverUseGate gate;
  std::promise<void> inside, finish;
  std::atomic<int> order{0}, useEnded{-1}, detached{-1};
  std::thread user([&] {
    const auto use = gate.Begin();
    ASSERT_TRUE(use);
    const auto nested = gate.Begin();  // a fill inside a refresh
    EXPECT_TRUE(nested);
    inside.set_value();
    finish.get_future().wait();
    useEnded = order++;
  });
  inside.get_future().wait();
  auto detach = std::async(std::launch::async, [&] {
    gate.Detach();
    detached = order++;
  });
  // A detach that did not wait would be back at once.
  EXPECT_EQ(detach.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  finish.set_value();
  ASSERT_EQ(detach.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  user.join();
  EXPECT_EQ(useEnded, 0);
  EXPECT_EQ(detached, 1);
  EXPECT_TRUE(gate.Detached());
  EXPECT_FALSE(gate.Begin());
}

}  // namespace
