// The controller pages' rules, without a window: what a read-back stores and reports, the order of
// the writes every controller on a line hears, the PLC buttons of each driver type, the gate that
// holds a driver's end until the page's use of it is over, the port list from a COM folder of links
// and a device folder, the unit conversions and the texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/com_port_list.h"
#include "drivers/manipulator/ui/controllers/controller_broadcast.h"
#include "drivers/manipulator/ui/controllers/driver_use_gate.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"
#include "../manipulator_ui/ui_test_support.h"

namespace {

namespace fs = std::filesystem;

using motor_page::ReadBackCollector;

// Each case feeds three answers to a fresh collector. With 0, kNoAnswer, 0 the store runs twice
// and Failures() is "B ". After a hardware reset even three good answers store nothing and all
// three names are listed.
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
  // The names carry their own trailing space, because the collector strings them together as they
  // are: "A " and "C " give "A C ".
  const char* names[] = {"A ", "B ", "C "};
  for (const Case& c : cases) {
    ReadBackCollector reads(c.hardwareReset);
    int stored = 0;
    // The callback is the store itself. Counting its runs shows that a failed read leaves the old
    // value alone.
    for (size_t i = 0; i < 3; ++i) reads.Read(c.results[i], names[i], [&] { ++stored; });
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(reads.Failures(), c.failures) << c.what;
    EXPECT_EQ(reads.Failed(), std::string(c.failures) != "") << c.what;
  }
}

TEST(ReadBackCollector, TheMessageJoinsTheCommonAndThePagesMisses) {
  ReadBackCollector base, page;
  base.Read(MotorDriver::kNoAnswer, "Acceleration ", [] {});
  // Miss records a name without a driver answer or a store, and it lands in the same list as a
  // failed Read.
  page.Miss("Pulses ");
  const auto partial = motor_page::ReadBackMessage(false, base, page);
  EXPECT_EQ(partial.caption, "Warning");
  // Two spaces stand between the names: one ends "Acceleration ", the other joins the common list
  // to the page's. An exact comparison has to keep both.
  EXPECT_EQ(partial.text,
            "Not all parameters have been correctly received. The following parameters were received incorrectly: "
            "Acceleration  Pulses ");
  EXPECT_EQ(motor_page::ReadBackMessage(false, ReadBackCollector(), ReadBackCollector()).caption, "Information");
  // The reset text replaces the list of names altogether; it doesn't depend on what either
  // collector holds.
  EXPECT_EQ(motor_page::ReadBackMessage(true, ReadBackCollector(true), ReadBackCollector()).text,
            "In the state Hardware Reset parameters can't be read");
  EXPECT_TRUE(motor_page::IsHardwareReset(3));
  EXPECT_FALSE(motor_page::IsHardwareReset(0));
}

// A round trip: the type picks the buttons, and the buttons, read back through ServoPlcType, must
// give the same type. Otherwise opening the page and pressing Set unchanged could choose another
// PLC.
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
    // The Q button is passed as the opposite of FX, and at most one link flag is true, as with
    // buttons that exclude each other.
    EXPECT_EQ(motor_page::ServoPlcType(b.fx, !b.fx, b.link == Link::kCom, b.link == Link::kTcp), c.type) << c.type;
  }
  // No PLC, or one the page does not know: Q shown, the link buttons as they were.
  for (int type : {motor_page::kNoPlc, 7}) {
    // The value 7 is none of the types in the table above, so it takes the same path as kNoPlc.
    // kAsBefore tells the page to leave its link buttons untouched.
    const motor_page::PlcButtons b = motor_page::PlcButtonsOf(type);
    EXPECT_FALSE(b.fx);
    EXPECT_TRUE(b.tcpShown);
    EXPECT_EQ(b.link, Link::kAsBefore);
  }
}

// A controller line that records what the driver sends, and answers as told.
class RecordingDriver : public MotorDriver {
 public:
  // Entries are in call order. "address 7" means the driver now talks to 7, while "write address
  // 7" is the command that changes the controller's own address.
  std::vector<std::string> log;
  // Both device writes, address and group, return this one answer; versionAnswer is separate, so a
  // test can fail the write and the check after it independently.
  int writeAnswer = kDone;
  int versionAnswer = kDone;

  // The overrides from here to TypeName leave no entry in the log, so the expected sequences speak
  // only of the calls further down.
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
  // The driver is first pointed at address 255 and group 255, so the write reaches every
  // controller, and then at the new address 7 with group 3. This part of the log is the same in
  // all four cases: the driver is moved to 7 and 3 even when the write failed.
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
    // The version is asked after a write that ended in kDone or kNoAnswer, and its answer becomes
    // the result. With kWrongState the write's own error is returned and the log ends at "group
    // 3".
    if (c.asked) expected.push_back("version");
    EXPECT_EQ(driver.log, expected) << c.what;
  }
}

TEST(ControllerBroadcast, ANewGroupGoesToTheWholeAddressThenTheControllerMustAnswerInIt) {
  RecordingDriver driver;
  EXPECT_EQ(controller_broadcast::SendGroup(driver, 4), MotorDriver::kDone);
  // No address entry appears: only the group is widened to 255, so the write stays within the
  // address the driver already has.
  EXPECT_EQ(driver.log, (std::vector<std::string>{"group 255", "clear", "write group 4", "group 4", "version"}));
  // Unlike an address, a group write that got no reply is not taken as sent.
  RecordingDriver silent;
  silent.writeAnswer = MotorDriver::kNoAnswer;
  EXPECT_EQ(controller_broadcast::SendGroup(silent, 4), MotorDriver::kNoAnswer);
  // The driver is set to the new group although the write failed, and as this is the last entry,
  // no version was asked.
  EXPECT_EQ(silent.log.back(), "group 4");
}

TEST(DriverUseGate, DetachWaitsForTheUseUnderWayAndRefusesEveryLaterOne) {
  DriverUseGate gate;
  std::promise<void> inside, finish;
  std::atomic<int> order{0}, useEnded{-1}, detached{-1};
  std::thread user([&] {
    const auto use = gate.Begin();
    ASSERT_TRUE(use);
    // The same thread enters the gate twice, so a second Begin must neither block nor be refused
    // while the first use is still held.
    const auto nested = gate.Begin();  // a fill inside a refresh
    EXPECT_TRUE(nested);
    // Signalled only once the use is held, so the Detach started below cannot get in before it.
    inside.set_value();
    finish.get_future().wait();
    // The number is taken while both uses are still held, as they end when the lambda returns. A
    // Detach that waits can therefore only draw the next one: 0 here, 1 there.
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
  // After the detach Begin still returns at once, but what it returns tests false, so callers have
  // to check it before touching the driver.
  EXPECT_FALSE(gate.Begin());
}

// An on-board port ttySn counts as COM n+1, so ttyS0, ttyS2 and ttyS9 give 1, 3 and 10. The links
// add 7 and 12. COM3 exists both as a link and as ttyS2 and is listed once.
TEST(ComPortList, LinksOfTheComFolderAndOnBoardPorts) {
  ui_test::ScratchDir dir;
  const std::string com = dir.Path() + "/com", dev = dir.Path() + "/dev", sys = dir.Path() + "/sys";
  fs::create_directories(com);
  fs::create_directories(dev);
  // Ordinary empty files serve as the nodes, so no serial hardware is needed. ttySX and tty5 have
  // the wrong form of name, and the USB and ACM nodes count only through a link.
  for (const char* node : {"ttyS0", "ttyS1", "ttyS2", "ttyS9", "ttyUSB0", "ttyACM0", "ttySX", "tty5"})
    std::ofstream(dev + "/" + node) << "";
  // The serial core knows a UART behind ttyS0 and ttyS2, none behind ttyS1; ttyS9 has no entry.
  for (const auto& [name, type] : {std::pair("ttyS0", "4"), std::pair("ttyS1", "0"), std::pair("ttyS2", "4")}) {
    fs::create_directories(sys + "/" + name);
    std::ofstream(sys + "/" + name + "/type") << type << "\n";
  }
  ASSERT_EQ(::symlink((dev + "/ttyUSB0").c_str(), (com + "/COM7").c_str()), 0);
  ASSERT_EQ(::symlink((dev + "/ttyACM0").c_str(), (com + "/com12").c_str()), 0);
  ASSERT_EQ(::symlink((dev + "/ttyUSB5").c_str(), (com + "/COM4").c_str()), 0);  // its adapter is out
  ASSERT_EQ(::symlink((dev + "/ttyUSB0").c_str(), (com + "/COM3").c_str()), 0);  // takes over ttyS2
  // These links lead to a node that exists, so it is their names alone that keep them out of the
  // list.
  for (const char* other : {"COM", "COMX1", "COM0", "COM-2", "notes.txt"})
    ASSERT_EQ(::symlink((dev + "/ttyUSB0").c_str(), (com + "/" + other).c_str()), 0);

  ComPortList::Places places;
  places.comDir = com;
  places.devDir = dev;
  places.sysTtyDir = sys;
  EXPECT_EQ(ComPortList::Find(places), (std::vector<int>{1, 3, 7, 10, 12}));

  places.comDir = dir.Path() + "/missing";
  // A COM folder that doesn't exist is no error: the on-board ports remain, and 3 now comes from
  // ttyS2 itself.
  EXPECT_EQ(ComPortList::Find(places), (std::vector<int>{1, 3, 10}));
}

TEST(ComPortList, EntryNames) {
  // The prefix matches in either case, and the rest must be a whole number above zero; anything
  // else gives -1, even "COM3a", which starts well.
  const std::pair<const char*, int> cases[] = {{"COM1", 1}, {"com12", 12}, {"Com3", 3}, {"COM", -1},
                                               {"COMA", -1}, {"COM0", -1}, {"COM3a", -1}, {"LPT1", -1}};
  for (const auto& [name, number] : cases) EXPECT_EQ(ComPortList::EntryNumber(name), number) << name;
}

// Steps are value / units per revolution * steps per revolution * gear, rounded to the nearest:
// 1.2345 * 400 * 2 = 987.6 gives 988. Going back, 1000 steps are 1000 / 800 = 1.25 units.
TEST(MotorPageUnits, Conversions) {
  struct Case {
    MotorPageUnits units;
    double value;
    // Empty when the count would not fit in 32 bits, which differs from 0, a valid count.
    std::optional<int> steps;
    int back;
    double unitsBack;
    double perRevolution;
  };
  const Case cases[] = {
      // gear, steps per revolution, units per revolution (the axis's: 360 on a rotary axis)
      {{2.0, 400, 1.0}, 1.2345, 988, 1000, 1.25, 1000.0 / 800},  // 987.6 steps: the nearest
      {{1.0, 400, 360.0}, 90.0, 100, 100, 90.0, 90.0},            // a distance and a speed alike
      {{1.0, 400, 1.0}, 0.25, 100, 100, 0.25, 0.25},
      {{1.0, 400, 1.0}, -0.0049, -2, -2, -0.005, -0.005},         // -1.96 steps
      {{0.0, 400, 2.0}, 5.0, 0, 7, 0.0, 14.0},  // gear 0: no division
      {{1.0, 400, 1.0}, 1e12, std::nullopt, 0, 0.0, 0.0},  // beyond the 32-bit range: no count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.units.UnitsToSteps(c.value), c.steps) << c.value;
    if (c.steps) {
      EXPECT_GE(c.units.LargestUnits(), std::fabs(c.value)) << c.value;
    }
    EXPECT_DOUBLE_EQ(c.units.StepsToUnits(c.back), c.unitsBack) << c.back;
    // With gear 0 the count is simply multiplied by the units per revolution, 7 * 2 = 14, while
    // StepsToUnits gives 0 for the same 7 steps.
    EXPECT_DOUBLE_EQ(c.units.StepsToUnitsPerRevolution(c.back), c.perRevolution) << c.back;
  }
}

TEST(MotorPageUnits, TheLargestDistanceIsTheLastWhoseStepsFit) {
  // The gear of -2.5 turns the sign of the steps, yet LargestUnits must still be a positive
  // distance that bounds both directions.
  for (const MotorPageUnits units : {MotorPageUnits{1.0, 400, 1.0}, MotorPageUnits{90.0, 200, 360.0},
                                     MotorPageUnits{-2.5, 400, 1.0}}) {
    const double largest = units.LargestUnits();
    EXPECT_TRUE(units.UnitsToSteps(largest).has_value()) << largest;
    // A millionth more is about 2147 steps past the 32-bit limit, far more than rounding could
    // hide.
    EXPECT_FALSE(units.UnitsToSteps(largest * 1.000001).has_value()) << largest;
    EXPECT_FALSE(units.UnitsToSteps(-largest * 1.000001).has_value()) << largest;
  }
  // The limit shown is that of gear 1 and 400 steps per revolution: 2147483647 / 400 =
  // 5368709.118, rounded. The value and the limit go into the text as given, each followed by the
  // unit.
  const std::string text = motor_page::TooManyStepsText("Backward limit switch offset", "1E20", "[mm]", "5368709.118");
  EXPECT_EQ(text, "Backward limit switch offset 1E20 [mm] is not accepted: it needs more motor steps than a controller "
                  "counts (32 bits) with this gear and steps per revolution; at most 5368709.118 [mm] is accepted");
}

// A distance a hair under a whole step, as decimal fractions come out, is that step on every page.
TEST(MotorPageUnits, ADecimalDistanceKeepsItsWholeStep) {
  const MotorPageUnits page{1.0, 100, StepRules::UnitsPerRevolutionOf(false)};
  // In binary floating point 0.29 * 100 comes out just below 29, so cutting off the fraction would
  // give 28.
  EXPECT_EQ(page.UnitsToSteps(0.29), 29);
  EXPECT_EQ(page.UnitsToSteps(-0.29), -29);
  // The axis converts with its own code. With the same gear and steps per revolution it must reach
  // the page's count, or a distance would mean different steps in the two places.
  LinearAxis axis;
  axis.SetMotorStepsPerRev(100);
  axis.SetGear(1.0);
  int steps = 0;
  ASSERT_EQ(axis.ToSteps(0.29, &steps), 0);
  EXPECT_EQ(steps, 29);
}

TEST(MotorPageTexts, CaptionsBitsAndMessages) {
  // Each byte is one number, highest first, printed in decimal: 0x0a0b in the low half reads
  // 10.11. An empty name is shown as None.
  EXPECT_EQ(motor_page::FirmwareCaption("QSD", 0x01020304), "QSD Firmware :  1.2 - 3.4");
  EXPECT_EQ(motor_page::FirmwareCaption("", 0x01000a0b), "None Firmware :  1.0 - 10.11");
  EXPECT_EQ(motor_page::StatusCaption("", 0), " - 00");
  // The status is printed in hexadecimal with at least two digits, so 82 shows as 52 and -1 as all
  // 32 bits.
  EXPECT_EQ(motor_page::StatusCaption("Ready", 82), "Ready - 52");
  EXPECT_EQ(motor_page::StatusCaption("Lost", -1), "Lost - FFFFFFFF");
  // The first box is the lowest bit: 1 + 4 + 8 = 13. DirectionChecks goes the other way and needs
  // the number of boxes, as 6 alone doesn't tell how many leading ones are unchecked.
  EXPECT_EQ(motor_page::DirectionBits({true, false, true, true}), 13);
  EXPECT_EQ(motor_page::DirectionChecks(6, 4), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(motor_page::ParseSteps("1000"), 1000);
  // The whole text has to be a number; a space inside gives no value rather than the 10 before it.
  EXPECT_FALSE(motor_page::ParseSteps("10 00"));
  EXPECT_FALSE(motor_page::ParseSteps(""));
  EXPECT_EQ(motor_page::NanotecWindowSteps(249), 249);
  // Larger counts are held at 249 instead of being refused.
  EXPECT_EQ(motor_page::NanotecWindowSteps(250), 249);
  EXPECT_EQ(motor_page::NanotecWindowSteps(300), 249);

  // FX, Q, COM, TCP.
  EXPECT_EQ(motor_page::ServoPlcType(true, false, true, false), 2);
  EXPECT_EQ(motor_page::ServoPlcType(false, true, false, true), 1);
  EXPECT_EQ(motor_page::ServoPlcType(false, true, true, false), 0);
  // Without a link button, or without a PLC button as in the next check, there is no type to
  // choose and the result is -1.
  EXPECT_EQ(motor_page::ServoPlcType(false, true, false, false), -1);
  EXPECT_EQ(motor_page::ServoPlcType(false, false, true, false), -1);

  // This overload takes each list as text with a flag telling whether it holds failures. The reset
  // state comes first: "Acceleration " is left out of the message.
  const auto reset = motor_page::ReadBackMessage(true, "Acceleration ", true, "", false);
  EXPECT_EQ(reset.text, "In the state Hardware Reset parameters can't be read");
  EXPECT_EQ(reset.caption, "Error");
  const auto partial = motor_page::ReadBackMessage(false, "Acceleration Deceleration ", true, "Steps ", true);
  EXPECT_EQ(partial.text,
            "Not all parameters have been correctly received. The following parameters were received incorrectly: "
            "Acceleration Deceleration  Steps ");
  EXPECT_EQ(partial.caption, "Warning");
  EXPECT_EQ(motor_page::ReadBackMessage(false, "", false, "", false).caption, "Information");
}

}  // namespace
