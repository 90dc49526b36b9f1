// The heating controller's setup form on the controller simulator, reached as the shell reaches
// it (the driver from KTH9.so, the form registered with the panel): every field's limits, the
// conversions of the display units, OK sending and Cancel or closing not, the EEPROM buttons
// and the close timer on a silent controller. The unit rules are also checked without a window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "../device_panel/device_panel_test_support.h"
#include "driver_on_simulator.h"
#include "framework/tzmintegeredit.h"

namespace {

using kth9test::WaitFor;
using Logic = TZMKTH9SetupLogic;

TEST(SetupLogic, LimitsAndConversionsOfTheDisplayUnits) {
  struct Case {
    int32_t units;
    Logic::Limits fan, ramp;
  };
  // Every fan-start value inside the limits is one the device accepts (1 to 1200 °C).
  const Case cases[] = {{0, {1, 150}, {1, 100}}, {1, {275, 423}, {1, 100}}, {2, {34, 302}, {2, 180}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(Logic::FanStartLimits(c.units).minimum, c.fan.minimum);
    EXPECT_EQ(Logic::FanStartLimits(c.units).maximum, c.fan.maximum);
    EXPECT_EQ(Logic::RampLimits(c.units).minimum, c.ramp.minimum);
    EXPECT_EQ(Logic::RampLimits(c.units).maximum, c.ramp.maximum);
  }
  EXPECT_EQ(Logic::RampUnitNames(2), (std::vector<AnsiString>{"\xC2\xB0" "F / sec", "\xC2\xB0" "F / min", "\xC2\xB0" "F / h"}));
  EXPECT_EQ(Logic::RampUnitNames(1).front(), "K / sec");

  Logic logic;
  logic.zones[0] = {50.5, 5.0, 2};  // °F
  EXPECT_EQ(logic.RampShown(0), 9);
  logic.RampEntered(0, 18);
  EXPECT_DOUBLE_EQ(logic.zones[0].rampRate, 10.0);
  EXPECT_EQ(logic.FanStartShown(0), 123);  // 122.9 °F
  logic.FanStartEntered(0, 212);
  EXPECT_NEAR(logic.zones[0].fanStartCelsius, 100.0, 1e-9);
  logic.zones[1] = {50.7, 7.0, 0};
  EXPECT_EQ(logic.FanStartShown(1), 50);  // °C: truncated

  bool cut = false;
  EXPECT_EQ(Logic::ContinuousMinutes(2, 0, 90, &cut), 90);
  EXPECT_TRUE(cut);
  EXPECT_EQ(Logic::ContinuousMinutes(1, 15, 90, &cut), 75);
  EXPECT_FALSE(cut);
}

class SetupOnSimulator : public kth9test::DriverOnSimulator {
 protected:
  void Open() {
    setup_->Show();
    ASSERT_TRUE(WaitFor([&] { return setup_->IsApplying(); }));
  }
  // Typing into a value edit and leaving it, as the user does.
  static void Enter(TZMCustomEdit* edit, const char* text) {
    edit->SetEditMode();
    edit->setText(text);
    edit->OnExitEdit(edit);
  }
  static void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Two more device cycles went by.
  void LetCyclesPass() {
    const size_t seen = simulator_->Peer().RequestCount();
    ASSERT_TRUE(WaitFor([&] { return simulator_->Peer().RequestCount() >= seen + 14; }));
  }
};

TEST_F(SetupOnSimulator, RegisteredWithThePanelAndFilledFromTheController) {
  simulator_->Controller().With([](State& s) {
    s.zones[0].fanStartTenths = 505;
    s.zones[1].autoStartNoInterlock = true;
    s.zones[1].continuousMinutes = 135;
    s.zones[0].rampUnits = 2;
  });
  SwitchOn();
  EXPECT_EQ(setup_->Caption(), "KTH9 Setup");
  int programs = 0, formBase = 0;
  const std::vector<AnsiString> menu = panel_->BuildPopupMenu(&programs, &formBase).Describe();
  EXPECT_NE(std::find(menu.begin(), menu.end(), "KTH9 Setup"), menu.end());
  EXPECT_EQ(std::count(menu.begin(), menu.end(), "-"), 1) << "only the one before About";

  Open();
  EXPECT_TRUE(device_->IsSetupSuspended());
  // The read-out stores the name as received, the device's read cycle (which goes on in setup)
  // trimmed: a cycle between the read-out and the fill leaves the trimmed one.
  const AnsiString name = setup_->VZone1NameEditBox->GetValueStr();
  EXPECT_TRUE(name == " OVEN" || name == "OVEN") << name;
  EXPECT_EQ(setup_->VStartTemperatureForZone1Edit->GetValue(), 50);
  EXPECT_FALSE(setup_->VInterlockZone1AutoStartCheckBox->isChecked());
  EXPECT_TRUE(setup_->VInterlockZone2AutoStartCheckBox->isChecked());
  EXPECT_FALSE(setup_->VPowerZone1AutoStartCheckBox->isVisible());
  EXPECT_EQ(setup_->VZone2ContinousTimeHourEditBox->GetValue(), 2);
  EXPECT_EQ(setup_->VZone2ContinousTimeMinuteEditBox->GetValue(), 15);
  EXPECT_EQ(setup_->VZone1RampValueEditBox->GetValue(), 10);
  EXPECT_EQ(setup_->VZone1RampUnitsComboBox->currentText(), "\xC2\xB0" "C / h");
  EXPECT_EQ(setup_->ComboBoxZone1TempUnits->currentIndex(), 0);
  EXPECT_TRUE(setup_->ButtonOk->isEnabled());
  setup_->ButtonCancel->click();
}

TEST_F(SetupOnSimulator, EveryFieldKeepsItsLimitsInEachUnit) {
  SwitchOn();
  Open();
  Choose(setup_->ComboBoxZone1TempUnits, 1);  // K
  Choose(setup_->ComboBoxZone2TempUnits, 2);  // °F
  struct Case {
    const char* what;
    TZMIntegerEdit* edit;
    int minimum, maximum;
  };
  const Case cases[] = {
      {"zone 1 fan start (K)", setup_->VStartTemperatureForZone1Edit, 275, 423},
      {"zone 2 fan start (°F)", setup_->VStartTemperatureForZone2Edit, 34, 302},
      {"zone 1 ramp (K)", setup_->VZone1RampValueEditBox, 1, 100},
      {"zone 2 ramp (°F)", setup_->VZone2RampValueEditBox, 2, 180},
      {"zone 1 hours", setup_->VZone1ContinousTimeHourEditBox, 0, 99},
      {"zone 1 minutes", setup_->VZone1ContinousTimeMinuteEditBox, 0, 59},
      {"zone 2 hours", setup_->VZone2ContinousTimeHourEditBox, 0, 99},
      {"zone 2 minutes", setup_->VZone2ContinousTimeMinuteEditBox, 0, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.edit->GetMinimum(), c.minimum);
    EXPECT_EQ(c.edit->GetMaximum(), c.maximum);
    c.edit->SetValueStr("100000");
    EXPECT_EQ(c.edit->GetValue(), c.maximum);
    c.edit->SetValueStr("-5");
    EXPECT_EQ(c.edit->GetValue(), c.minimum);
  }
  Enter(setup_->VZone1NameEditBox, "chamber");
  EXPECT_EQ(setup_->VZone1NameEditBox->GetValueStr(), "chamb");  // five characters at most
  setup_->ButtonCancel->click();
}

TEST_F(SetupOnSimulator, AUnitChangeConvertsTheShownValuesAndOkSendsThemInCelsius) {
  simulator_->Controller().With([](State& s) {
    s.zones[0].targetMinutes = 90;
    s.zones[1].fanStartTenths = 507;  // 50.7 °C, shown rounded in °F
  });
  Recorder1<bool> fileChanged(dynamic_cast<TZMSignal1<bool>*>(FindContainedObject(device_, "DeviceFileChanged")));
  SwitchOn();
  Open();
  Choose(setup_->ComboBoxZone1TempUnits, 1);
  Choose(setup_->ComboBoxZone2TempUnits, 2);
  EXPECT_EQ(setup_->VStartTemperatureForZone1Edit->GetValue(), 323);  // 50 °C
  EXPECT_EQ(setup_->VZone1FanTempLabel->text(), "K");
  EXPECT_EQ(setup_->VStartTemperatureForZone2Edit->GetValue(), 123);  // 50.7 °C; 123 °F would be 50.55
  EXPECT_EQ(setup_->VZone2FanTempLabel->text(), "\xC2\xB0" "F");
  EXPECT_EQ(setup_->VZone2RampValueEditBox->GetValue(), 18);  // 10 °C per minute
  EXPECT_EQ(setup_->VZone2RampUnitsComboBox->currentText(), "\xC2\xB0" "F / min");

  Enter(setup_->VStartTemperatureForZone1Edit, "373");  // 99.85 °C; zone 2 goes as the device holds it
  Enter(setup_->VZone2RampValueEditBox, "9");            // 5 °C per minute
  Enter(setup_->VZone1ContinousTimeHourEditBox, "2");    // beyond the 90-minute target: cut
  EXPECT_EQ(setup_->VZone1ContinousTimeHourEditBox->GetValue(), 1);
  EXPECT_EQ(setup_->VZone1ContinousTimeMinuteEditBox->GetValue(), 30);
  Enter(setup_->VZone2NameEditBox, "bake2");
  setup_->VInterlockZone1AutoStartCheckBox->click();
  LetCyclesPass();
  EXPECT_EQ(simulator_->Controller().State().zones[0].fanStartTenths, 500) << "nothing goes before OK";

  setup_->ButtonOk->click();
  EXPECT_FALSE(setup_->isVisible());
  EXPECT_FALSE(device_->IsSetupSuspended());
  // The device thread takes the new display units just after the requests have gone.
  ASSERT_TRUE(WaitFor([&] {
    return !device_->HasPendingRequests() && device_->GetTempUnits(0) == 1 && device_->GetTempUnits(1) == 2;
  }));
  const State s = simulator_->Controller().State();
  EXPECT_EQ(s.zones[1].name, "BAKE2");
  EXPECT_EQ(s.zones[0].fanStartTenths, 998);
  EXPECT_EQ(s.zones[1].fanStartTenths, 507);
  EXPECT_EQ(s.zones[1].rampTenths, 50);
  EXPECT_EQ(s.zones[0].continuousMinutes, 90);
  EXPECT_TRUE(s.zones[0].autoStartNoInterlock);
  EXPECT_EQ(device_->GetTempUnits(0), 1);
  EXPECT_EQ(device_->GetTempUnits(1), 2);
  EXPECT_EQ(fileChanged.Seen(), std::vector<bool>{true});
}

TEST_F(SetupOnSimulator, CancelAndTheCloseButtonSendNothing) {
  SwitchOn();
  for (bool closeButton : {false, true}) {
    SCOPED_TRACE(closeButton);
    Open();
    Enter(setup_->VZone1NameEditBox, "xyz");
    // A set-point from the panel during setup is dropped with the rest.
    panel_->Named<TZMSignal2<int, double>>("DestinationTemperature")->Emit(0, 99.0);
    if (closeButton) {
      setup_->Close();
    } else {
      setup_->ButtonCancel->click();
    }
    EXPECT_FALSE(setup_->isVisible());
    EXPECT_FALSE(device_->IsSetupSuspended());
    EXPECT_FALSE(device_->HasPendingRequests());
    LetCyclesPass();
    EXPECT_EQ(simulator_->Controller().State().zones[0].name, " OVEN");
    EXPECT_EQ(simulator_->Controller().State().zones[0].setPointTenths, 1500);
  }
}

TEST_F(SetupOnSimulator, EepromButtonsRunTheirCommandsAndShowAFailure) {
  SwitchOn();
  Open();
  setup_->VSaveSettingsToEEPROM->click();
  simulator_->Controller().With([](State& s) { s.zones[0].setPointTenths = 999; });
  setup_->VLoadSettingsFromEEPROM->click();
  EXPECT_EQ(simulator_->Controller().State().zones[0].setPointTenths, 1500);
  EXPECT_TRUE(dialogs_.Shown().empty());

  simulator_->SetSilent(true);
  setup_->VSaveSettingsToEEPROM->click();
  simulator_->SetSilent(false);
  const auto shown = dialogs_.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_NE(shown[0].text.find("EEPROM"), std::string::npos);
  EXPECT_TRUE(setup_->isVisible()) << "the form stays open";
  setup_->ButtonCancel->click();
}

TEST_F(SetupOnSimulator, ASilentControllerClosesTheFormAfterASecond) {
  SwitchOn();
  simulator_->SetSilent(true);
  setup_->Show();
  ASSERT_TRUE(WaitFor([&] { return !setup_->IsReading(); }));
  EXPECT_FALSE(setup_->ButtonOk->isEnabled());
  EXPECT_TRUE(setup_->TimerClose.isActive());
  ASSERT_TRUE(WaitFor([&] { return !setup_->isVisible() && !dialogs_.Shown().empty(); }));
  const auto shown = dialogs_.Shown();
  EXPECT_EQ(shown[0].text, "No communication with driver, KTH9 setup closed");
  EXPECT_EQ(shown[0].caption, "Information");
  EXPECT_FALSE(device_->IsSetupSuspended()) << "closing by the timer ends the setup";
  simulator_->SetSilent(false);
}

}  // namespace
