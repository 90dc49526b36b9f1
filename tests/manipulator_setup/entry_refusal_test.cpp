// Bad values on the setup pages, offscreen on QSD-simulator axes with the controller pages in
// place: a text that is no number, or a number outside the field's range, is refused with one
// message naming the field, the text typed and the range; the field, the axis, the controller and
// the saved file keep what they had. And what the loader takes at either end of a field's range,
// the page takes when typed.
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <functional>
#include <map>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "framework/tzminifile.h"
#include "setup_test_support.h"
#include "tests/support/free_port.h"

namespace {

using namespace setup_test;

class EntryRefusal : public ControllerPagesFixture {
 protected:
  // Types into the field as a person does (a click, the keys) and leaves it with Tab.
  static void TypeAndTab(TZMCustomEdit* edit, const std::string& text) {
    QWidget* window = edit->window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_FALSE(edit->isReadOnly());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  // The axis's section with some keys set to other values (replaced where the rig has them).
  std::string AxisSectionWith(int index, const std::map<std::string, std::string>& keys) {
    std::string section = rig_.AxisSection(index);
    for (const auto& [key, value] : keys) {
      const std::string line = key + "=" + value + "\r\n";
      const size_t at = section.find("\r\n" + key + "=");
      if (at == std::string::npos) {
        section += line;
      } else {
        const size_t end = section.find("\r\n", at + 2);
        section.replace(at + 2, end + 2 - (at + 2), line);
      }
    }
    return section;
  }
};

// One case: the page shown, the field, what is typed; the message, and the value the model keeps.
struct Refused {
  const char* page;
  std::function<TZMCustomEdit*()> field;
  const char* typed;
  bool keys;  // typed key by key and left with Tab; else ended with Enter
  const char* message;
  std::function<double()> kept;
  double expected;
};

TEST_F(EntryRefusal, EveryPageRefusesWhatItCannotTakeNamingTheFieldTheTextAndTheRange) {
  const int port = FreePort();
  Configure({}, "PortTCP=" + std::to_string(port) + "\r\n");
  Open();
  Advanced();
  ShowAxis("X");
  Axis* x = AxisNamed("X");
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  auto edit = [this](const char* name) { return [this, name]() -> TZMCustomEdit* { return Find<TZMCustomEdit>(name); }; };
  const Refused cases[] = {
      // Text and an empty field in Position Max, text in Velocity Max, a negative gear.
      {"Axis", edit("dePositionMax"), "abc", true,
       "Position Max \"abc\" is not accepted: enter a number from -99.999 to 41843 [mm]",
       [x] { return x->GetMaxPosition(); }, 100.0},
      {"Axis", edit("dePositionMax"), "", true,
       "Position Max \"\" is not accepted: enter a number from -99.999 to 41843 [mm]",
       [x] { return x->GetMaxPosition(); }, 100.0},
      {"Axis", edit("deVelocityMax"), "abc", true,
       "Velocity Max \"abc\" is not accepted: enter a number from 0.1 to 1000000000 [mm/s]",
       [x] { return x->GetMaxVelocity(); }, 20.0},
      {"Axis", edit("deGear"), "-5", false, "Gear \"-5\" is not accepted: enter a number from 0 to 100000000 [mm]",
       [x] { return x->GetGear(); }, 1.0},
      {"Axis", edit("deCurrentNorMax"), "1e999", false,
       "Normal Current Max \"1e999\" is not accepted: enter a number from 0 to 100 A",
       [x] { return x->GetCurrentNormalMax(); }, 0.5},
      // The User page.
      {"User", edit("deVelocity"), "abc", false, "Velocity \"abc\" is not accepted: enter a number from 0.1 to 20 [mm/s]",
       [x] { return x->GetVelocity(); }, 10.0},
      {"User", edit("ieBLSCalibration"), "2.5", false,
       "BLS Calibration \"2.5\" is not accepted: enter a whole number from 0 to 1000000 [mm]",
       [x] { return double(x->GetBLSCalibration()); }, 200.0},
      // The Dependence page: "," is no decimal separator here.
      {"Dependence", edit("deFactor"), "0,7", false, "Factor \"0,7\" is not accepted: enter a number from -100 to 100",
       [x] { return x->GetFactorDependency(); }, 0.5},
      // The QSD page: nothing reaches the controller either.
      {"Motor", [page] { return static_cast<TZMCustomEdit*>(page->ieMotorAddress); }, "300", true,
       "Address \"300\" is not accepted: enter a whole number from 0 to 255",
       [x] { return double(x->GetMotorDriver()->GetAddress()); }, 1.0},
      {"Motor", [page] { return static_cast<TZMCustomEdit*>(page->ieBackwardOffset); }, "12.5abc", false,
       "Backward limit switch offset \"12.5abc\" is not accepted: enter a number from 0 to 1000000 [mm]",
       [x] { return x->GetBLSDistance(); }, 0.0},
      {"Motor", [page] { return static_cast<TZMCustomEdit*>(page->ieTimeOut); }, "-1", false,
       "TimeOut \"-1\" is not accepted: enter a whole number from 0 to 60000 ms",
       [x] { return double(x->GetMotorDriver()->GetSerialProtocol()->GetProtocolTimeOut()); }, 5000.0},
      // The manipulator's pages: the request server stays on its port.
      {"Compensation", edit("deDNew"), "thick", false,
       "Sample Thickness \"thick\" is not accepted: enter a number from 0 to 1000000 [mm]",
       [this] { return M()->GetSimpleThiskness(); }, 0.0},
      {"Zalar", edit("dvPktX"), "x", false,
       "Coordinate X \"x\" is not accepted: enter a number from -1000000 to 1000000 [mm]",
       [this] {
         double px = -1, py = -1, pz = -1;
         M()->GetZalarPoint(&px, &py, &pz);
         return px;
       },
       0.0},
      {"TCP", edit("ivPortSocket"), "-5", true, "Port \"-5\" is not accepted: enter a whole number from 1025 to 65535",
       [this] { return double(M()->GetPortTCP()); }, double(port)},
  };
  const qsdsim::QsdControllerState controller = rig_.sim->State(1);
  for (const Refused& c : cases) {
    SCOPED_TRACE(std::string(c.page) + ": " + c.typed);
    const bool manipulatorPage = c.page == std::string("Compensation") || c.page == std::string("Zalar") ||
                                 c.page == std::string("TCP");
    Select(setup_, manipulatorPage ? std::vector<std::string>{} : std::vector<std::string>{"X"});
    TZMCustomEdit* field = c.field();
    ASSERT_NE(field, nullptr);
    const std::string shownBefore = field->text().toStdString();
    rig_.dialogs.Clear();
    if (c.keys) {
      TypeAndTab(field, c.typed);
    } else {
      Enter(field, c.typed);
    }
    const auto shown = rig_.dialogs.Shown();
    ASSERT_EQ(shown.size(), 1u) << "one message";
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->text().toStdString(), shownBefore);  // the previous value stays in the field
    EXPECT_EQ(c.kept(), c.expected);                        // and in the model
  }
  const qsdsim::QsdControllerState after = rig_.sim->State(1);
  EXPECT_EQ(after.address, controller.address);
  EXPECT_EQ(after.group, controller.group);
  EXPECT_EQ(after.blsDistance, controller.blsDistance);

  // Nothing of it is saved: the file keeps every value.
  rig_.dialogs.Clear();
  setup_->SaveAction->trigger();
  TZMIniFile file(ConfigPath(), TZMIniFile::Access::ReadOnly);
  EXPECT_EQ(file.ReadFloat("Axis0", "MaxPosition", NAN), 100.0);
  EXPECT_EQ(file.ReadFloat("Axis0", "MaxVelocity", NAN), 20.0);
  EXPECT_EQ(file.ReadFloat("Axis0", "Gear", NAN), 1.0);
  EXPECT_EQ(file.ReadFloat("Axis0", "Velocity", NAN), 10.0);
  EXPECT_EQ(file.ReadFloat("Axis0", "BLSCalibration", NAN), 200.0);
  EXPECT_EQ(file.ReadInteger("Axis0", "MotorDeviceAddress", -1), 1);
  EXPECT_EQ(file.ReadInteger("Axis0", "ProtocolTimeOut", -1), 5000);
  EXPECT_EQ(file.ReadInteger("Manipulator", "PortTCP", -1), port);
}

// A value on its field's bound with more decimals than the field shows (the file's velocity at the
// axis's maximum): the shown text, taken again as it is, is no refusal and keeps the value.
TEST_F(EntryRefusal, AValueOnItsBoundTakenAgainAsShownIsKept) {
  Configure();
  Open();
  Advanced();
  const std::string path = rig_.dir.Write(
      "bound.zcf", "[Manipulator]\r\nAxesCount=1\r\n" +
                       AxisSectionWith(0, {{"MaxVelocity", "12.3456"}, {"Velocity", "12.3456"}}));
  rig_.dialogs.QueueText(path);
  setup_->OpenAction->trigger();
  ASSERT_EQ(M()->AxisCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
  Select(setup_, {"X"});
  auto* velocity = Find<TZMDoubleEdit>("deVelocity");
  ASSERT_EQ(velocity->text().toStdString(), "12.346");
  rig_.dialogs.Clear();
  TypeAndTab(velocity, "12.346");
  for (const auto& d : rig_.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
  EXPECT_EQ(AxisNamed("X")->GetVelocity(), 12.3456);
  EXPECT_EQ(velocity->text().toStdString(), "12.346");
}

// One end of a field's range: the key and its value in the file, the keys the other rules need
// for it, and the page's field.
struct End {
  const char* section;  // "Axis0", "Manipulator", or the backlash section
  const char* key;
  double value;
  std::map<std::string, std::string> with;  // in X's section
  std::function<TZMCustomEdit*()> field;
  std::function<double()> taken;  // what the model holds after the entry
  std::function<void()> prepare = nullptr;
  std::function<void()> after = nullptr;
};

TEST_F(EntryRefusal, WhatTheLoaderTakesAtEitherEndOfARangeThePageTakesWhenTyped) {
  Configure();
  Open();
  Advanced();
  auto axis = [this] { return AxisNamed("X"); };
  auto edit = [this](const char* name) { return [this, name]() -> TZMCustomEdit* { return Find<TZMCustomEdit>(name); }; };
  auto qsd = [this](auto member) { return [this, member]() -> TZMCustomEdit* { return Page("X")->*member; }; };
  auto of = [axis](auto getter) { return [axis, getter] { return double((axis()->*getter)()); }; };
  auto limits = [this] { Page("X")->UpdateLimits(); };  // as the page's timer does
  const std::map<std::string, std::string> none;
  const std::string big = "1000000000", huge = "10000000000";
  // Cases with the same other keys run on one opening of the file; those that change how the
  // page reaches its controller come last of theirs.
  const End ends[] = {
      {"Axis0", "MaxVelocity", 1e9, none, edit("deVelocityMax"), of(&Axis::GetMaxVelocity)},
      {"Axis0", "MinVelocity", 0, none, edit("deVelocityMin"), of(&Axis::GetMinVelocity)},
      {"Axis0", "CalibrationVelocity", 0, none, edit("deCalibrationVelocity"), of(&Axis::GetCalibrationVelocity)},
      {"Axis0", "CalibrationVelocity", 1e8, none, edit("deCalibrationVelocity"), of(&Axis::GetCalibrationVelocity)},
      {"Axis0", "DeltaRange", 0, none, edit("deDeltaPos"), of(&Axis::GetDeltaRange)},
      {"Axis0", "DeltaRange", 1e9, none, edit("deDeltaPos"), of(&Axis::GetDeltaRange)},
      {"Axis0", "MaxAcceleration", 1e9, none, edit("deAccelerationMax"), of(&Axis::GetMaxAcceleration)},
      {"Axis0", "MinAcceleration", 0, none, edit("deAccelerationMin"), of(&Axis::GetMinAcceleration)},
      {"Axis0", "MaxDeceleration", 1e10, none, edit("deDecelerationMax"), of(&Axis::GetMaxDeceleration)},
      {"Axis0", "MinDeceleration", 0, none, edit("deDecelerationMin"), of(&Axis::GetMinDeceleration)},
      {"Axis0", "CurrentNormalMax", 0, none, edit("deCurrentNorMax"), of(&Axis::GetCurrentNormalMax)},
      {"Axis0", "CurrentMotionMax", 100, none, edit("deCurrentMotionMax"), of(&Axis::GetCurrentMotionMax)},
      {"Axis0", "BLSCalibration", 0, none, edit("ieBLSCalibration"), of(&Axis::GetBLSCalibration)},
      {"Axis0", "BLSCalibration", 1e6, none, edit("ieBLSCalibration"), of(&Axis::GetBLSCalibration)},
      {"Axis0", "FactorDependency", -100, none, edit("deFactor"), of(&Axis::GetFactorDependency)},
      {"Axis0", "FactorDependency", 100, none, edit("deFactor"), of(&Axis::GetFactorDependency)},
      {"XForward backlash elimination", "Backlash", 0, none, edit("deBacklash"),
       [axis] { return axis()->GetBacklashDistance(Axis::kBacklashForward); },
       [this] { Find<QListWidget>("lvBacklashList")->setCurrentRow(1); }},
      {"XForward backlash elimination", "Backlash", 100, none, edit("deBacklash"),
       [axis] { return axis()->GetBacklashDistance(Axis::kBacklashForward); }},
      {"Axis0", "EncoderNumerator", 0, none, qsd(&TQSDSetupForm::ieNumerator), of(&Axis::GetEncoderNumerator)},
      {"Axis0", "EncoderDenominator", 1000, none, qsd(&TQSDSetupForm::ieDenominator), of(&Axis::GetEncoderDenominator)},
      {"Axis0", "EncoderWindowSize", 0, none, qsd(&TQSDSetupForm::ieWindowSize), of(&Axis::GetEncoderWindowSize)},
      {"Axis0", "EncoderWindowSize", 1e6, none, qsd(&TQSDSetupForm::ieWindowSize), of(&Axis::GetEncoderWindowSize)},
      {"Axis0", "BLSDistance", 1e6, none, qsd(&TQSDSetupForm::ieBackwardOffset), of(&Axis::GetBLSDistance)},
      {"Axis0", "FLSDistance", 0, none, qsd(&TQSDSetupForm::ieForwardOffset), of(&Axis::GetFLSDistance)},
      {"Axis0", "FVelocityLS", 0, none, qsd(&TQSDSetupForm::ieVelocityOffset), of(&Axis::GetFVelocityLS)},
      {"Axis0", "MotionCurrent", 0, none, qsd(&TQSDSetupForm::ieMotionCurrent), of(&Axis::GetMotionCurrent)},
      {"Axis0", "CounterSize", 0, none, qsd(&TQSDSetupForm::ieClearSteps), of(&Axis::GetCounterSize)},
      {"Axis0", "CounterSize", 2147483647, none, qsd(&TQSDSetupForm::ieClearSteps), of(&Axis::GetCounterSize)},
      {"Axis0", "ProtocolTimeOut", 0, none, qsd(&TQSDSetupForm::ieTimeOut),
       [this] { return double(Page("X")->ieTimeOut->GetValue()); }},
      {"Axis0", "ProtocolTimeOut", 60000, none, qsd(&TQSDSetupForm::ieTimeOut),
       [this] { return double(Page("X")->ieTimeOut->GetValue()); }},
      {"Manipulator", "PortTCP", 1025, none, edit("ivPortSocket"), [this] { return double(M()->GetPortTCP()); }},
      {"Manipulator", "PortTCP", 65535, none, edit("ivPortSocket"), [this] { return double(M()->GetPortTCP()); }},
      // The other ends, where the other keys of the file leave room for them.
      {"Axis0", "MaxVelocity", 0, {{"MinVelocity", "0"}}, edit("deVelocityMax"), of(&Axis::GetMaxVelocity)},
      {"Axis0", "VelocityCalibDrive", 0, {{"MinVelocity", "0"}}, edit("deVelocityCalibration"),
       of(&Axis::GetVelocityCalibDrive)},
      {"Axis0", "MinVelocity", 1e9, {{"MaxVelocity", big}}, edit("deVelocityMin"), of(&Axis::GetMinVelocity)},
      {"Axis0", "VelocityCalibDrive", 1e9, {{"MaxVelocity", big}}, edit("deVelocityCalibration"),
       of(&Axis::GetVelocityCalibDrive)},
      {"Axis0", "MaxAcceleration", 0, {{"MinAcceleration", "0"}, {"MaxDeceleration", "0"}}, edit("deAccelerationMax"),
       of(&Axis::GetMaxAcceleration)},
      {"Axis0", "MaxDeceleration", 0, {{"MinAcceleration", "0"}, {"MaxDeceleration", "0"}}, edit("deDecelerationMax"),
       of(&Axis::GetMaxDeceleration)},
      {"Axis0", "Deceleration", 0, {{"MinAcceleration", "0"}, {"MaxDeceleration", "0"}},
       qsd(&TMotorSetupForm::deDeceleration), of(&Axis::GetDeceleration), limits},
      {"Axis0", "MinAcceleration", 1e9, {{"MaxAcceleration", big}, {"MaxDeceleration", huge}, {"MinDeceleration", huge}},
       edit("deAccelerationMin"), of(&Axis::GetMinAcceleration)},
      {"Axis0", "MinDeceleration", 1e10, {{"MaxAcceleration", big}, {"MaxDeceleration", huge}, {"MinDeceleration", huge}},
       edit("deDecelerationMin"), of(&Axis::GetMinDeceleration)},
      {"Axis0", "Acceleration", 1e9, {{"MaxAcceleration", big}, {"MaxDeceleration", huge}, {"MinDeceleration", huge}},
       qsd(&TMotorSetupForm::deAcceleration), of(&Axis::GetAcceleration), limits},
      {"Axis0", "Deceleration", 1e10, {{"MaxAcceleration", big}, {"MaxDeceleration", huge}, {"MinDeceleration", huge}},
       qsd(&TMotorSetupForm::deDeceleration), of(&Axis::GetDeceleration), limits},
      {"Axis0", "NormalCurrent", 100, {{"CurrentNormalMax", "100"}}, qsd(&TQSDSetupForm::ieNormalCurrent),
       of(&Axis::GetNormalCurrent), limits},
      {"Axis0", "NormalCurrent", 0, {{"CurrentNormalMax", "100"}}, qsd(&TQSDSetupForm::ieNormalCurrent),
       of(&Axis::GetNormalCurrent)},
      {"Axis0", "MotionCurrent", 100, {{"CurrentMotionMax", "100"}}, qsd(&TQSDSetupForm::ieMotionCurrent),
       of(&Axis::GetMotionCurrent), limits},
      // A window of 0.05 mm keeps its steps countable at the largest gear; 0.001 mm/s a step rate.
      {"Axis0", "Gear", 1e8, {{"MinPosition", "0"}, {"MaxPosition", "0.05"}, {"Velocity", "0.01"}},
       edit("deGear"), of(&Axis::GetGear)},
      {"Axis0", "FVelocityLS", 1e9, {{"Gear", "0.001"}}, qsd(&TQSDSetupForm::ieVelocityOffset),
       of(&Axis::GetFVelocityLS)},
      // Addressing only (nothing is sent); the controller is addressed as it is again after each.
      {"Axis0", "MotorLogicalGroup", 0, none, qsd(&TMotorSetupForm::ieMotorGroup),
       [axis] { return double(axis()->GetMotorDriver()->GetGroup()); }, nullptr,
       [this] { Enter(Page("X")->ieMotorGroup, "1"); }},
      {"Axis0", "MotorDeviceAddress", 0, none, qsd(&TMotorSetupForm::ieMotorAddress),
       [axis] { return double(axis()->GetMotorDriver()->GetAddress()); }, nullptr,
       [this] { Enter(Page("X")->ieMotorAddress, "1"); }},
      {"Axis0", "MotorDeviceAddress", 255, none, qsd(&TMotorSetupForm::ieMotorAddress),
       [axis] { return double(axis()->GetMotorDriver()->GetAddress()); }, nullptr,
       [this] { Enter(Page("X")->ieMotorAddress, "1"); }},
  };
  const std::map<std::string, std::string>* opened = nullptr;
  for (const End& e : ends) {
    const std::string value = ConfigRules::NumberText(e.value);
    SCOPED_TRACE(std::string(e.key) + " " + value);
    // The loader takes the value at this end.
    std::map<std::string, std::string> keys = e.with;
    std::string manipulator, more;
    if (e.section == std::string("Axis0"))
      keys[e.key] = value;
    else if (e.section == std::string("Manipulator"))
      manipulator = std::string(e.key) + "=" + value + "\r\n";
    else
      more = std::string("[") + e.section + "]\r\n" + e.key + "=" + value + "\r\n";
    const std::string withValue =
        rig_.dir.Write("end.zcf", "[Manipulator]\r\nAxesCount=1\r\n" + manipulator + AxisSectionWith(0, keys) + more);
    {
      TZMIniFile file(withValue, TZMIniFile::Access::ReadOnly);
      ASSERT_EQ(ConfigCheck::Check(&file, {}), "");
    }
    // The page takes it when typed, on the axis the file gives without it.
    if (opened == nullptr || *opened != e.with) {
      const std::string without =
          rig_.dir.Write("other.zcf", "[Manipulator]\r\nAxesCount=1\r\n" + AxisSectionWith(0, e.with));
      rig_.dialogs.Clear();
      rig_.dialogs.QueueText(without);
      setup_->OpenAction->trigger();
      ASSERT_EQ(rig_.dialogs.Shown().size(), 1u) << rig_.dialogs.Shown().back().text;  // the file dialog only
      ASSERT_EQ(M()->AxisCount(), 1);
      ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
      opened = &e.with;
    }
    Select(setup_, e.section == std::string("Manipulator") ? std::vector<std::string>{} : std::vector<std::string>{"X"});
    if (e.prepare) e.prepare();
    rig_.dialogs.Clear();
    Enter(e.field(), value);
    for (const auto& d : rig_.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
    EXPECT_EQ(e.taken(), e.value);
    if (e.after) e.after();
  }
}

}  // namespace
