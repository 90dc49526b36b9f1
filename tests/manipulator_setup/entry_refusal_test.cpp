// Entries on the setup pages, offscreen on QSD-simulator axes with the controller pages in place,
// typed as a person types them: text that is no number is refused with one message naming the
// field, the text typed and the range, and the field, the axis, the controller and the saved file
// keep what they had; a number beyond a field's range is taken as the nearest end, with no message.
// And a file with values beyond the pages' ranges opens, its values kept until the user enters one.
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <functional>
#include <map>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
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

TEST_F(EntryRefusal, EveryPageRefusesTextThatIsNoNumberNamingTheFieldTheTextAndTheRange) {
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
      // Text and an empty field in Position Max, text in Velocity Max and the gear.
      {"Axis", edit("dePositionMax"), "abc", true,
       "Position Max \"abc\" is not accepted: enter a number from -100 to 41843 [mm]",
       [x] { return x->GetMaxPosition(); }, 100.0},
      {"Axis", edit("dePositionMax"), "", true,
       "Position Max \"\" is not accepted: enter a number from -100 to 41843 [mm]",
       [x] { return x->GetMaxPosition(); }, 100.0},
      {"Axis", edit("deVelocityMax"), "abc", true,
       "Velocity Max \"abc\" is not accepted: enter a number from 0.1 to 1000000000 [mm/s]",
       [x] { return x->GetMaxVelocity(); }, 20.0},
      {"Axis", edit("deGear"), "five", false, "Gear \"five\" is not accepted: enter a number from 0 to 100000000 [mm]",
       [x] { return x->GetGear(); }, 1.0},
      // An exponent without its digits.
      {"Axis", edit("deCurrentNorMax"), "1e", false,
       "Normal Current Max \"1e\" is not accepted: enter a number from 0 to 100 [A]",
       [x] { return x->GetCurrentNormalMax(); }, 0.5},
      // The User page.
      {"User", edit("deVelocity"), "abc", false, "Velocity \"abc\" is not accepted: enter a number from 0.1 to 20 [mm/s]",
       [x] { return x->GetVelocity(); }, 10.0},
      {"User", edit("ieBLSCalibration"), "two", false,
       "BLS Calibration \"two\" is not accepted: enter a number from 0 to 1000000 [mm]",
       [x] { return double(x->GetBLSCalibration()); }, 200.0},
      // The Dependence page: "," is no decimal separator here.
      {"Dependence", edit("deFactor"), "0,7", false, "Factor \"0,7\" is not accepted: enter a number from -100 to 100",
       [x] { return x->GetFactorDependency(); }, 0.5},
      // The QSD page: nothing reaches the controller either; an integer field takes no fraction.
      {"Motor", [page] { return static_cast<TZMCustomEdit*>(page->ieMotorAddress); }, "3OO", true,
       "Address \"3OO\" is not accepted: enter a whole number from 0 to 254",
       [x] { return double(x->GetMotorDriver()->GetAddress()); }, 1.0},
      {"Motor", [page] { return static_cast<TZMCustomEdit*>(page->ieBackwardOffset); }, "12.5abc", false,
       "Backward limit switch offset \"12.5abc\" is not accepted: enter a number from 0 to 1000000 [mm]",
       [x] { return x->GetBLSDistance(); }, 0.0},
      {"Motor", [page] { return static_cast<TZMCustomEdit*>(page->ieTimeOut); }, "1.5", false,
       "TimeOut \"1.5\" is not accepted: enter a whole number from 0 to 60000 ms",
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
      {"TCP", edit("ivPortSocket"), "port", true, "Port \"port\" is not accepted: enter a whole number from 1025 to 65000",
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

// One entry beyond a field's range: the field, what is typed, the value the model keeps and the
// text the field shows afterwards.
struct Clamped {
  const char* page;
  std::function<TZMCustomEdit*()> field;
  const char* typed;
  std::function<double()> taken;
  double expected;
  const char* shown;
};

TEST_F(EntryRefusal, ANumberBeyondAFieldsRangeIsTakenAsItsNearestEndWithoutAMessage) {
  const int port = FreePort();
  Configure({}, "PortTCP=" + std::to_string(port) + "\r\n");
  Open();
  Advanced();
  ShowAxis("X");
  Axis* x = AxisNamed("X");
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  page->UpdateLimits();  // as the page's timer does
  auto edit = [this](const char* name) { return [this, name]() -> TZMCustomEdit* { return Find<TZMCustomEdit>(name); }; };
  auto qsd = [page](auto member) { return [page, member]() -> TZMCustomEdit* { return page->*member; }; };
  auto address = [x] { return double(x->GetMotorDriver()->GetAddress()); };
  const std::string portText = std::to_string(port);
  const Clamped cases[] = {
      {"User", edit("deVelocity"), "25", [x] { return x->GetVelocity(); }, 20, "20.000"},
      {"Axis", edit("deCurrentNorMax"), "250", [x] { return x->GetCurrentNormalMax(); }, 100, "100.0"},
      {"Axis", edit("deDeltaPos"), "-1", [x] { return x->GetDeltaRange(); }, 0, "0.000"},
      {"Axis", edit("deDeltaPos"), "1e999", [x] { return x->GetDeltaRange(); }, 1e9, "1000000000.000"},
      {"Axis", edit("deVelocityMax"), "0.05", [x] { return x->GetMaxVelocity(); }, 0.1, "0.100"},
      {"User", edit("ieBLSCalibration"), "-3", [x] { return double(x->GetBLSCalibration()); }, 0, "0.0"},
      {"User", edit("ieBLSCalibration"), "7.9", [x] { return double(x->GetBLSCalibration()); }, 7, "7.9"},
      {"Dependence", edit("deFactor"), "200", [x] { return x->GetFactorDependency(); }, 100, "100.000"},
      {"Motor", qsd(&TQSDSetupForm::ieNumerator), "2000", [x] { return x->GetEncoderNumerator(); }, 1000, "1000"},
      {"Motor", qsd(&TQSDSetupForm::ieClearSteps), "-5", [x] { return double(x->GetCounterSize()); }, 0, "0"},
      {"Motor", qsd(&TQSDSetupForm::ieNormalCurrent), "5", [x] { return x->GetNormalCurrent(); }, 0.5, "0.5"},
      {"Motor", qsd(&TQSDSetupForm::ieTimeOut), "70000", [page] { return double(page->ieTimeOut->GetValue()); }, 60000,
       "60000"},
      {"Motor", qsd(&TMotorSetupForm::ieMotorGroup), "999", [x] { return double(x->GetMotorDriver()->GetGroup()); }, 255,
       "255"},
      {"Motor", qsd(&TMotorSetupForm::ieMotorGroup), "1", [x] { return double(x->GetMotorDriver()->GetGroup()); }, 1,
       "1"},
      // The broadcast address is no controller's own: the field ends at 254.
      {"Motor", qsd(&TMotorSetupForm::ieMotorAddress), "300", address, 254, "254"},
      {"Motor", qsd(&TMotorSetupForm::ieMotorAddress), "255", address, 254, "254"},
      {"Motor", qsd(&TMotorSetupForm::ieMotorAddress), "1", address, 1, "1"},
      {"TCP", edit("ivPortSocket"), "1", [this] { return double(M()->GetPortTCP()); }, 1025, "1025"},
      {"TCP", edit("ivPortSocket"), "70000", [this] { return double(M()->GetPortTCP()); }, 65000, "65000"},
      {"TCP", edit("ivPortSocket"), portText.c_str(), [this] { return double(M()->GetPortTCP()); },
       double(port), nullptr},
      // A gear of 0 is within the field: taken, and the position window's reach is the fallback.
      {"Axis", edit("deGear"), "-5", [x] { return x->GetGear(); }, 0, "0.000"},
  };
  for (const Clamped& c : cases) {
    SCOPED_TRACE(std::string(c.page) + ": " + c.typed);
    const bool manipulatorPage = c.page == std::string("TCP");
    Select(setup_, manipulatorPage ? std::vector<std::string>{} : std::vector<std::string>{"X"});
    TZMCustomEdit* field = c.field();
    ASSERT_NE(field, nullptr);
    rig_.dialogs.Clear();
    Enter(field, c.typed);
    for (const auto& d : rig_.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(c.taken(), c.expected);
    if (c.shown != nullptr) {
      EXPECT_EQ(field->text().toStdString(), c.shown);
    }
  }
  EXPECT_EQ(axisForm_->CounterRange(), 2097);
  // The controller kept its address: the page's address is the axis's way to it, nothing was sent.
  EXPECT_EQ(rig_.sim->State(1).address, 1);
}

// Leaving the address field as it shows the broadcast address a file may give (255, every
// controller) addresses no controller with it: the field shows 254 and the axis takes that.
TEST_F(EntryRefusal, TheAddressFieldLeftAsItIsNeverGivesTheBroadcastAddress) {
  Configure();
  Open();
  Advanced();
  ShowAxis("X");
  Axis* x = AxisNamed("X");
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  // The poll stays still: no controller answers at 254, and its time-out is not waited out.
  x->StopPolling();
  x->GetMotorDriver()->SetAddress(255);
  page->ShowValues();
  EXPECT_EQ(page->ieMotorAddress->text().toStdString(), "254");
  QApplication::setActiveWindow(page->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
  QTest::mouseClick(page->ieMotorAddress, Qt::LeftButton);
  ASSERT_FALSE(page->ieMotorAddress->isReadOnly());
  QTest::keyClick(page->ieMotorAddress, Qt::Key_Tab);
  EXPECT_TRUE(page->ieMotorAddress->isReadOnly());
  EXPECT_EQ(x->GetMotorDriver()->GetAddress(), 254);
  Enter(page->ieMotorAddress, "1");
  EXPECT_EQ(x->GetMotorDriver()->GetAddress(), 1);
  x->StartPolling();
}

// A file whose values lie beyond the pages' ranges opens; the axis that cannot move is named in one
// message. The pages show the values as their ranges hold them, the axis keeps the file's until the
// user enters one, and a save writes them back as they were.
TEST_F(EntryRefusal, AFileBeyondThePagesRangesOpensAndKeepsItsValuesUntilOneIsEntered) {
  Configure();
  Open();
  Advanced();
  const std::string path = rig_.dir.Write(
      "beyond.zcf", "[Manipulator]\r\nAxesCount=1\r\n" +
                        AxisSectionWith(0, {{"Gear", "0"},
                                            {"FactorDependency", "200"},
                                            {"EncoderNumerator", "2000"},
                                            {"BLSCalibration", "-5.5"}}) +
                        "[XForward backlash elimination]\r\nBacklash=150\r\n");
  rig_.dialogs.Clear();
  rig_.dialogs.QueueText(path);
  setup_->OpenAction->trigger();
  const auto shown = rig_.dialogs.Shown();
  ASSERT_EQ(shown.size(), 2u);  // the file dialog, then the one message of the load
  EXPECT_EQ(shown[1].text,
            "Axis X: key Gear is 0: the axis cannot move (every move would run at 0 steps per second)");
  ASSERT_EQ(M()->AxisCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
  Axis* x = AxisNamed("X");
  EXPECT_EQ(x->GetGear(), 0.0);
  EXPECT_EQ(x->GetFactorDependency(), 200.0);
  EXPECT_EQ(x->GetEncoderNumerator(), 2000.0);
  EXPECT_EQ(x->GetBLSCalibration(), -5);
  EXPECT_EQ(x->GetBacklashDistance(Axis::kBacklashForward), 150.0);

  ShowAxis("X");
  Find<QListWidget>("lvBacklashList")->setCurrentRow(1);  // Forward
  EXPECT_EQ(Find<TZMCustomEdit>("deFactor")->text().toStdString(), "100.000");
  EXPECT_EQ(Find<TZMCustomEdit>("ieBLSCalibration")->text().toStdString(), "0.0");
  EXPECT_EQ(Find<TZMCustomEdit>("deBacklash")->text().toStdString(), "100.000");
  EXPECT_EQ(Page("X")->ieNumerator->text().toStdString(), "1000");
  EXPECT_EQ(x->GetBacklashDistance(Axis::kBacklashForward), 150.0);  // shown, not taken

  rig_.dialogs.Clear();
  setup_->SaveAction->trigger();
  {
    TZMIniFile file(path, TZMIniFile::Access::ReadOnly);
    EXPECT_EQ(file.ReadFloat("Axis0", "Gear", NAN), 0.0);
    EXPECT_EQ(file.ReadFloat("Axis0", "FactorDependency", NAN), 200.0);
    EXPECT_EQ(file.ReadInteger("Axis0", "EncoderNumerator", -1), 2000);
    EXPECT_EQ(file.ReadFloat("Axis0", "BLSCalibration", NAN), -5.0);
    EXPECT_EQ(file.ReadFloat("XForward backlash elimination", "Backlash", NAN), 150.0);
  }
  // An entry takes the field's value: the factor as the field holds it.
  Enter(Find<TZMCustomEdit>("deFactor"), "100.000");
  EXPECT_EQ(x->GetFactorDependency(), 100.0);
}

}  // namespace
