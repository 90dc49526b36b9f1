// The window-free rules of the controller pages and the dock wizard: the port list from a COM
// folder of links and a device folder, unit conversions, texts, and which wizard buttons show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "drivers/manipulator/ui/calibration/dock_wizard_plan.h"
#include "drivers/manipulator/ui/controllers/com_port_list.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"
#include "../manipulator_ui/ui_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ComPortList, LinksOfTheComFolderAndOnBoardPorts) {
  ui_test::ScratchDir dir;
  const std::string com = dir.Path() + "/com", dev = dir.Path() + "/dev", sys = dir.Path() + "/sys";
  fs::create_directories(com);
  fs::create_directories(dev);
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
  for (const char* other : {"COM", "COMX1", "COM0", "COM-2", "notes.txt"})
    ASSERT_EQ(::symlink((dev + "/ttyUSB0").c_str(), (com + "/" + other).c_str()), 0);

  ComPortList::Places places;
  places.comDir = com;
  places.devDir = dev;
  places.sysTtyDir = sys;
  EXPECT_EQ(ComPortList::Find(places), (std::vector<int>{1, 3, 7, 10, 12}));

  places.comDir = dir.Path() + "/missing";
  EXPECT_EQ(ComPortList::Find(places), (std::vector<int>{1, 3, 10}));
}

TEST(ComPortList, EntryNames) {
  const std::pair<const char*, int> cases[] = {{"COM1", 1}, {"com12", 12}, {"Com3", 3}, {"COM", -1},
                                               {"COMA", -1}, {"COM0", -1}, {"COM3a", -1}, {"LPT1", -1}};
  for (const auto& [name, number] : cases) EXPECT_EQ(ComPortList::EntryNumber(name), number) << name;
}

TEST(MotorPageUnits, Conversions) {
  struct Case {
    MotorPageUnits units;
    double value;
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
    EXPECT_DOUBLE_EQ(c.units.StepsToUnitsPerRevolution(c.back), c.perRevolution) << c.back;
  }
}

TEST(MotorPageUnits, TheLargestDistanceIsTheLastWhoseStepsFit) {
  for (const MotorPageUnits units : {MotorPageUnits{1.0, 400, 1.0}, MotorPageUnits{90.0, 200, 360.0},
                                     MotorPageUnits{-2.5, 400, 1.0}}) {
    const double largest = units.LargestUnits();
    EXPECT_TRUE(units.UnitsToSteps(largest).has_value()) << largest;
    EXPECT_FALSE(units.UnitsToSteps(largest * 1.000001).has_value()) << largest;
    EXPECT_FALSE(units.UnitsToSteps(-largest * 1.000001).has_value()) << largest;
  }
  const std::string text = motor_page::TooManyStepsText("Backward limit switch offset", "1E20", "[mm]", "5368709.118");
  EXPECT_EQ(text, "Backward limit switch offset 1E20 [mm] is not accepted: it needs more motor steps than a controller "
                  "counts (32 bits) with this gear and steps per revolution; at most 5368709.118 [mm] is accepted");
}

TEST(MotorPageTexts, CaptionsBitsAndMessages) {
  EXPECT_EQ(motor_page::FirmwareCaption("QSD", 0x01020304), "QSD Firmware :  1.2 - 3.4");
  EXPECT_EQ(motor_page::FirmwareCaption("", 0x01000a0b), "None Firmware :  1.0 - 10.11");
  EXPECT_EQ(motor_page::StatusCaption("", 0), " - 00");
  EXPECT_EQ(motor_page::StatusCaption("Ready", 82), "Ready - 52");
  EXPECT_EQ(motor_page::StatusCaption("Lost", -1), "Lost - FFFFFFFF");
  EXPECT_EQ(motor_page::DirectionBits({true, false, true, true}), 13);
  EXPECT_EQ(motor_page::DirectionChecks(6, 4), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(motor_page::ParseSteps("1000"), 1000);
  EXPECT_FALSE(motor_page::ParseSteps("10 00"));
  EXPECT_FALSE(motor_page::ParseSteps(""));
  EXPECT_EQ(motor_page::NanotecWindowSteps(249), 249);
  EXPECT_EQ(motor_page::NanotecWindowSteps(250), 249);
  EXPECT_EQ(motor_page::NanotecWindowSteps(300), 249);

  // FX, Q, COM, TCP.
  EXPECT_EQ(motor_page::ServoPlcType(true, false, true, false), 2);
  EXPECT_EQ(motor_page::ServoPlcType(false, true, false, true), 1);
  EXPECT_EQ(motor_page::ServoPlcType(false, true, true, false), 0);
  EXPECT_EQ(motor_page::ServoPlcType(false, true, false, false), -1);
  EXPECT_EQ(motor_page::ServoPlcType(false, false, true, false), -1);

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

TEST(DockWizardPlan, TargetsAndTexts) {
  using namespace dock_wizard;
  // kind, step: target, configure, taught, arrival, moving
  struct Case {
    int kind, step;
    bool lock;
    int configure, taught, arrival, moving;
  };
  const Case cases[] = {
      {kPutSample, kFirstPosition, false, 15, 10, 7, kTextMovingToUnlock},
      {kPutSample, kSecondPosition, true, 16, 13, kTextTakeArm, kTextMovingToLock},
      {kGetSample, kFirstPosition, true, 4, 9, 6, kTextMovingToLock},
      {kGetSample, kSecondPosition, false, 5, 14, kTextTakeArm, kTextMovingToUnlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.step));
    EXPECT_EQ(TargetIsLock(c.kind, c.step), c.lock);
    EXPECT_EQ(ConfigureText(c.kind, c.step), c.configure);
    EXPECT_EQ(TaughtText(c.kind, c.step), c.taught);
    EXPECT_EQ(ArrivalText(c.kind, c.step), c.arrival);
    EXPECT_EQ(MovingText(c.kind, c.step), c.moving);
  }
  EXPECT_EQ(MovingText(kPutSample, kReferencePoint), kTextReference);
  EXPECT_EQ(TaughtText(kPutSample, kDone), -1);
  EXPECT_EQ(StepText(kTextTakeArm), " Take arm and click Next");
  EXPECT_EQ(ReferenceText(12.5),
            " Configure reference point using control panel. Previous reference point was 12.5 mm from sensor "
            "positioning");
  EXPECT_TRUE(Aborts(6, 2));
  EXPECT_TRUE(Aborts(5, 1));
  EXPECT_FALSE(Aborts(5, 2));
  EXPECT_FALSE(Aborts(2, 1));
}

TEST(DockWizardPlan, Buttons) {
  using namespace dock_wizard;
  struct Case {
    const char* what;
    bool inMotion, kindChosen, configuration, confirmed;
    int step;
    bool back, next, ok;
  };
  const Case cases[] = {
      {"no kind yet", false, false, false, false, kChooseKind, false, false, false},
      {"kind chosen", false, true, false, false, kChooseKind, false, true, false},
      {"moving", true, true, false, false, kFirstPosition, false, false, false},
      {"arrived", false, true, false, false, kFirstPosition, false, true, false},
      {"operation mode never goes back", false, true, false, true, kSecondPosition, false, true, false},
      {"no next after the last position", false, true, false, false, kDone, false, false, true},
      {"configuration waits for OK", false, true, true, false, kFirstPosition, false, false, true},
      {"configuration after OK", false, true, true, true, kFirstPosition, true, true, true},
      {"configuration at the reference", false, true, true, false, kReferencePoint, true, true, false},
      {"configuration at the start", false, true, true, false, kChooseKind, false, true, false},
  };
  for (const Case& c : cases) {
    ButtonInputs in;
    in.hasAxis = true;
    in.inMotion = c.inMotion;
    in.kindChosen = c.kindChosen;
    in.configuration = c.configuration;
    in.positionConfirmed = c.confirmed;
    in.step = c.step;
    const Buttons b = ButtonsFor(in, {true, true, true});
    EXPECT_EQ(b.back, c.back) << c.what;
    EXPECT_EQ(b.next, c.next) << c.what;
    EXPECT_EQ(b.ok, c.ok) << c.what;
  }
}

}  // namespace
