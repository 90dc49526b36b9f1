// Round trips through the setup windows as a user makes them, offscreen on QSD-simulator axes with
// the controller pages in place: every page field entered at its bounds and one step beyond is
// clamped to its range, or refused with a message where its steps would not fit a controller's
// count, and what it took is saved and loaded again (the file read back by Python's configparser
// and judged by the loader's own check); Open of a
// file the loader refuses keeps everything; a file without LSEnabled takes the controllers'
// switches as they are, and Save As writes them as the pages show them; a new axis without a
// driver; no axis past the most.
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/ui/calibration/taxiscalibrationform.h"
#include "drivers/manipulator/ui/calibration/tmanipulatorcalibrationform.h"
#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "framework/tzminifile.h"
#include "platform/named_mutex.h"
#include "setup_test_support.h"

namespace {

using namespace setup_test;

class RoundTrip : public ControllerPagesFixture {
 protected:
  // Why the loader would refuse the file now, as Open judges it.
  std::string Refusal(const std::string& path) {
    TZMIniFile file(path, TZMIniFile::Access::ReadOnly);
    return ConfigCheck::Check(&file, {});
  }
  // The file as Python's configparser reads it.
  ui_test::IniView Read(const std::string& path) {
    std::string error;
    ui_test::IniView view = ui_test::ReadWithConfigParser(path, &error);
    EXPECT_TRUE(error.empty()) << error;
    return view;
  }
  void AnswerPassword() {
    rig_.dialogs.QueueForm([](platform::VclForm& form) {
      auto& dialog = dynamic_cast<TPasswordDlg&>(form);
      dialog.Password->setText("3827");
      dialog.OKBtn->click();
    });
  }
  bool Held(const std::string& path) { return platform::NamedMutex::Exists(Manipulator::MutexNameOf(path)); }
};

// One entry of the table: what the user does, where the value lands in the file, the value the file
// holds afterwards, and, for an entry refused, a part of the message that says so.
struct Entry {
  const char* what;
  std::function<void()> act;
  const char* section;
  const char* key;
  double expected;
  const char* refusal = nullptr;
};

TEST_F(RoundTrip, EveryFieldAtItsBoundsIsClampedOrRefusedWithAMessageAndWhatItTakesLoadsAgain) {
  Configure();
  Open();
  ShowAxis("X");
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  auto enter = [](TZMCustomEdit* edit, const char* text) { return [edit, text] { Enter(edit, text); }; };
  auto set = [](TZMCustomEdit* edit, const char* text, QPushButton* button) {
    return [edit, text, button] {
      Enter(edit, text);
      button->click();
    };
  };
  auto steps = [page](const char* text) {
    return [page, text] {
      page->cbStepsPerRev->setEditText(text);
      page->btnStepPerRev->click();
    };
  };
  const char* x = "Axis0";
  const Entry table[] = {
      // The Axis page. A gear of 0 is taken (the axis then moves nothing, as a file with it loads).
      {"Gear 0", enter(Find<TZMDoubleEdit>("deGear"), "0"), x, "Gear", 0},
      {"Gear 0.001", enter(Find<TZMDoubleEdit>("deGear"), "0.001"), x, "Gear", 0.001},
      {"Gear at its maximum", enter(Find<TZMDoubleEdit>("deGear"), "100000000"), x, "Gear", 0.001,
       "Position Max 100.000 [mm] is not accepted: it needs more motor steps"},
      {"Gear beyond it", enter(Find<TZMDoubleEdit>("deGear"), "100000001"), x, "Gear", 0.001, "at most 0.054 [mm] is accepted"},
      {"Gear 1", enter(Find<TZMDoubleEdit>("deGear"), "1"), x, "Gear", 1},
      {"Velocity Max at its maximum", enter(Find<TZMDoubleEdit>("deVelocityMax"), "1000000000"), x, "MaxVelocity", 1e9},
      {"Velocity Max beyond it", enter(Find<TZMDoubleEdit>("deVelocityMax"), "1000000001"), x, "MaxVelocity", 1e9},
      {"Velocity Min at its minimum", enter(Find<TZMDoubleEdit>("deVelocityMin"), "0.001"), x, "MinVelocity", 0.001},
      {"Velocity Min below it", enter(Find<TZMDoubleEdit>("deVelocityMin"), "-5"), x, "MinVelocity", 0.001},
      {"CalibrationVelocity at its maximum", enter(Find<TZMDoubleEdit>("deCalibrationVelocity"), "100000000"), x, "CalibrationVelocity",
       1e8},
      {"CalibrationVelocity beyond it", enter(Find<TZMDoubleEdit>("deCalibrationVelocity"), "100000001"), x, "CalibrationVelocity", 1e8},
      {"Position Min at its minimum", enter(Find<TZMDoubleEdit>("dePositionMin"), "-100000000"), x, "MinPosition", -100,
       "Position Min -100000000.000 [mm] is not accepted"},
      {"Position Max at the counter's reach", enter(Find<TZMDoubleEdit>("dePositionMax"), "41843"), x, "MaxPosition", 41843},
      {"Position Max beyond it", enter(Find<TZMDoubleEdit>("dePositionMax"), "41844"), x, "MaxPosition", 41843},
      {"Outside Range at its maximum", enter(Find<TZMDoubleEdit>("deDeltaPos"), "1000000000"), x, "DeltaRange", 1e9},
      {"Outside Range beyond it", enter(Find<TZMDoubleEdit>("deDeltaPos"), "1000000001"), x, "DeltaRange", 1e9},
      {"Acceleration Max at its maximum", enter(Find<TZMDoubleEdit>("deAccelerationMax"), "1000000000"), x, "MaxAcceleration", 1e9},
      {"Acceleration Max beyond it", enter(Find<TZMDoubleEdit>("deAccelerationMax"), "1000000001"), x, "MaxAcceleration", 1e9},
      {"Acceleration Min at its minimum", enter(Find<TZMDoubleEdit>("deAccelerationMin"), "0.001"), x, "MinAcceleration", 0.001},
      {"Acceleration Min below it", enter(Find<TZMDoubleEdit>("deAccelerationMin"), "0"), x, "MinAcceleration", 0.001},
      {"Deceleration Max at its maximum", enter(Find<TZMDoubleEdit>("deDecelerationMax"), "10000000000"), x, "MaxDeceleration", 1e10},
      {"Deceleration Max beyond it", enter(Find<TZMDoubleEdit>("deDecelerationMax"), "10000000001"), x, "MaxDeceleration", 1e10},
      {"Normal Current Max at its maximum", enter(Find<TZMDoubleEdit>("deCurrentNorMax"), "100"), x, "CurrentNormalMax", 100},
      {"Normal Current Max beyond it", enter(Find<TZMDoubleEdit>("deCurrentNorMax"), "101"), x, "CurrentNormalMax", 100},
      {"Motion Current Max beyond its maximum", enter(Find<TZMDoubleEdit>("deCurrentMotionMax"), "101"), x, "CurrentMotionMax", 100},
      // The User page: a velocity too slow for a whole step per second is taken as the axis's limits
      // allow (the controller refuses a move at no speed, with a message, when one is asked).
      {"Velocity of no whole step", enter(Find<TZMDoubleEdit>("deVelocity"), "0.001"), x, "Velocity", 0.001},
      {"Velocity back", enter(Find<TZMDoubleEdit>("deVelocity"), "10"), x, "Velocity", 10},
      {"BLS Calibration at its maximum", enter(Find<TZMDoubleEdit>("ieBLSCalibration"), "1000000"), x, "BLSCalibration", 1e6},
      {"BLS Calibration beyond it", enter(Find<TZMDoubleEdit>("ieBLSCalibration"), "1000001"), x, "BLSCalibration", 1e6},
      {"BLS Calibration with a fraction", enter(Find<TZMDoubleEdit>("ieBLSCalibration"), "2.7"), x, "BLSCalibration", 2},
      {"Backlash offset at its maximum",
       [this] {
         Find<QListWidget>("lvBacklashList")->setCurrentRow(1);  // Forward
         Enter(Find<TZMDoubleEdit>("deBacklash"), "100");
       },
       "XForward backlash elimination", "Backlash", 100},
      {"Backlash offset beyond it", enter(Find<TZMDoubleEdit>("deBacklash"), "101"), "XForward backlash elimination", "Backlash", 100},
      // The Dependence page.
      {"Factor at its maximum", enter(Find<TZMDoubleEdit>("deFactor"), "100"), x, "FactorDependency", 100},
      {"Factor below its minimum", enter(Find<TZMDoubleEdit>("deFactor"), "-101"), x, "FactorDependency", -100},
      // The QSD page: distances whose steps do not fit (gear 10) are refused and nothing is sent.
      {"Gear 10", enter(Find<TZMDoubleEdit>("deGear"), "10"), x, "Gear", 10},
      {"Window too wide to count", enter(page->ieWindowSize, "1000000"), x, "EncoderWindowSize", 0,
       "Encoder window 1000000 [mm] is not accepted: it needs more motor steps"},
      {"Backward offset too long to count", enter(page->ieBackwardOffset, "1000000"), x, "BLSDistance", 0,
       "Backward limit switch offset 1000000 [mm] is not accepted"},
      {"Forward offset too long to count", enter(page->ieForwardOffset, "1000000"), x, "FLSDistance", 0,
       "at most 536870.912 [mm] is accepted"},
      {"Limit switch velocity too fast to count", enter(page->ieVelocityOffset, "1000000"), x, "FVelocityLS", 0,
       "Limit switch velocity 1000000 [mm/s] is not accepted"},
      {"Gear 1 again", enter(Find<TZMDoubleEdit>("deGear"), "1"), x, "Gear", 1},
      {"Window at its maximum", set(page->ieWindowSize, "1000000", page->btnWindowSize), x, "EncoderWindowSize", 1e6},
      {"Window beyond it", enter(page->ieWindowSize, "1000001"), x, "EncoderWindowSize", 1e6},
      {"Backward offset at its maximum", enter(page->ieBackwardOffset, "1000000"), x, "BLSDistance", 1e6},
      {"Forward offset beyond its maximum", enter(page->ieForwardOffset, "1000001"), x, "FLSDistance", 1e6},
      {"Limit switch velocity that counts", set(page->ieVelocityOffset, "2000000", page->btnVelocityLS), x,
       "FVelocityLS", 2e6},
      {"A gear the distances cannot follow", enter(Find<TZMDoubleEdit>("deGear"), "10"), x, "Gear", 1,
       "Backward limit switch offset 1000000.000 [mm] is not accepted"},
      {"TimeOut at the loader's maximum", set(page->ieTimeOut, "60000", page->btnSetTimeOut), x, "ProtocolTimeOut",
       60000},
      {"TimeOut beyond it", set(page->ieTimeOut, "60001", page->btnSetTimeOut), x, "ProtocolTimeOut", 60000},
      {"StepsPerRev the velocity cannot follow", steps("2000"), x, "MotorStepsPerRev", 400,
       "With StepsPerRev 2000, Limit switch velocity 2000000 [mm/s] is not accepted"},
      {"StepsPerRev 800", steps("800"), x, "MotorStepsPerRev", 800},
      {"Counter size at its maximum", set(page->ieClearSteps, "2147483647", page->btnClearSteps), x, "CounterSize",
       2147483647.0},
      {"Numerator beyond its maximum", enter(page->ieNumerator, "1001"), x, "EncoderNumerator", 1000},
      {"Normal current at the axis's maximum",
       [page] {
         page->UpdateLimits();  // as the page's timer does: the maximum is the axis's Normal Current Max
         Enter(page->ieNormalCurrent, "100");
       },
       x, "NormalCurrent", 100},
      {"Normal current beyond it", enter(page->ieNormalCurrent, "101"), x, "NormalCurrent", 100},
      // The TCP page (the manipulator's).
      {"Port at its maximum", enter(Find<TZMIntegerEdit>("ivPortSocket"), "65000"), "Manipulator", "PortTCP", 65000},
      {"Port beyond it", enter(Find<TZMIntegerEdit>("ivPortSocket"), "65001"), "Manipulator", "PortTCP", 65000},
      {"Port below its minimum", enter(Find<TZMIntegerEdit>("ivPortSocket"), "1"), "Manipulator", "PortTCP", 1025},
  };
  const std::string path = ConfigPath();
  for (const Entry& e : table) {
    SCOPED_TRACE(e.what);
    rig_.dialogs.Clear();
    e.act();
    const auto shown = rig_.dialogs.Shown();
    if (e.refusal != nullptr) {
      ASSERT_EQ(shown.size(), 1u) << "one message, and nothing else";
      EXPECT_NE(shown[0].text.find(e.refusal), std::string::npos) << shown[0].text;
      EXPECT_EQ(shown[0].caption, "Error");
    } else {
      for (const auto& d : shown)
        EXPECT_TRUE(d.caption != "Error" && d.caption != "Warning") << d.caption << ": " << d.text;
    }
    setup_->SaveAction->trigger();
    EXPECT_EQ(Refusal(path), "");
    TZMIniFile file(path, TZMIniFile::Access::ReadOnly);
    ASSERT_TRUE(file.ValueExists(e.section, e.key)) << e.key;
    EXPECT_DOUBLE_EQ(file.ReadFloat(e.section, e.key, NAN), e.expected) << e.key;
  }
  // The last value of each key, as an independent reader finds it in the file.
  ui_test::IniView file = Read(path);
  for (const Entry& e : table) {
    double last = e.expected;
    for (const Entry& later : table)
      if (&later > &e && std::string(later.section) == e.section && std::string(later.key) == e.key) last = later.expected;
    EXPECT_DOUBLE_EQ(std::stod(file[e.section][e.key]), last) << e.section << " " << e.key;
  }
  // Nothing the table left in the file was refused on the way to the controller; the window, set at
  // 400 steps per revolution, followed the 800 set later.
  EXPECT_TRUE(WaitFor([&] { return rig_.sim->State(1).windowSize == 1000000 * 800; }))
      << rig_.sim->State(1).windowSize;
  EXPECT_EQ(rig_.sim->State(1).stepMode, 8);

  // Saved is loaded: Open of the file the table left brings every value back.
  rig_.dialogs.Clear();
  rig_.dialogs.QueueText(path);
  setup_->OpenAction->trigger();
  for (const auto& d : rig_.dialogs.Shown()) EXPECT_NE(d.caption, "Error") << d.text;
  ASSERT_EQ(M()->AxisCount(), 3);
  Axis* reopened = AxisNamed("X");
  EXPECT_EQ(reopened->GetGear(), 1.0);
  EXPECT_EQ(reopened->GetMaxVelocity(), 1e9);
  EXPECT_EQ(reopened->GetMaxPosition(), 41843.0);
  EXPECT_EQ(reopened->GetEncoderWindowSize(), 1e6);
  EXPECT_EQ(reopened->GetMotorStepsPerRev(), 800);
  EXPECT_EQ(reopened->GetMotorDriver()->GetSerialProtocol()->GetProtocolTimeOut(), 60000);
  EXPECT_EQ(M()->GetPortTCP(), 1025);
}

TEST_F(RoundTrip, OpenOfAFileTheLoaderRefusesKeepsTheAxesConfigIniAndTheGuard) {
  Configure();
  Open();
  const std::string current = ConfigPath();
  ASSERT_TRUE(Held(current));
  const std::vector<Axis*> axes = {AxisNamed("X"), AxisNamed("Y"), AxisNamed("R")};
  struct Case {
    const char* file;
    const char* text;  // null: no such file
    const char* why;
  } cases[] = {
      {"address.zcf", "[Manipulator]\r\nAxesCount=1\r\n[Axis0]\r\nName=A\r\nGear=1\r\nMotorDeviceAddress=256\r\n",
       "key MotorDeviceAddress in section Axis0 is 256; a value from 0 to 255 is needed"},
      {"timeout.zcf", "[Manipulator]\r\nAxesCount=1\r\n[Axis0]\r\nName=T\r\nGear=1\r\nProtocolTimeOut=70000\r\n",
       "key ProtocolTimeOut in section Axis0 is 70000; at most 60000 ms are supported (a stop waits that long for a "
       "controller that does not answer)"},
      {"missing.zcf", nullptr, "the file does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = c.text != nullptr ? rig_.dir.Write(c.file, c.text) : rig_.dir.PathOf(c.file);
    listener_.heard.clear();
    rig_.dialogs.Clear();
    rig_.dialogs.QueueText(path);
    setup_->OpenAction->trigger();
    const auto shown = rig_.dialogs.Shown();
    ASSERT_EQ(shown.size(), 2u);  // the file dialog, then why the file is not opened
    EXPECT_EQ(shown[1].text, "The configuration file " + path + " is not opened: " + c.why +
                                 ". The configuration in use (" + current + ") is kept.");
    EXPECT_EQ(shown[1].caption, "Error");
    // Nothing changed: the same axes, panels, path, config.ini and guard.
    ASSERT_EQ(M()->AxisCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(M()->GetAxis(i), axes[size_t(i)]);
    EXPECT_EQ(window_->GetPanels()->GetForms()->Count(), 3);
    EXPECT_EQ(ConfigPath(), current);
    EXPECT_EQ(Read(rig_.dir.PathOf("config.ini"))["Manipulator"]["Path"], current);
    EXPECT_TRUE(Held(current));
    EXPECT_FALSE(Held(path));
    EXPECT_FALSE(listener_.Heard(Parameters::kRefreshCalibration));
  }
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}

TEST_F(RoundTrip, AFileWithoutLSEnabledTakesTheSwitchesAsTheControllersHaveThemAndSavesThat) {
  Configure();  // the rig's sections say nothing of the limit switches
  rig_.sim->With(2, [](qsdsim::QsdController& c) { c.State().lockedLS = 'O'; });  // Y's are off
  Open();
  const std::string saved = rig_.dir.PathOf("saved.zcf");
  auto saveAsAndOpen = [&] {
    rig_.dialogs.QueueText(saved);
    setup_->SaveAsAction->trigger();
    rig_.dialogs.QueueText(saved);
    setup_->OpenAction->trigger();
    ASSERT_EQ(M()->AxisCount(), 3);
    ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
  };
  // What each page shows is what the file gets, and the reload leaves the controllers as they were.
  struct Case {
    const char* axis;
    const char* section;
    int address;
    bool on;
  } cases[] = {{"X", "Axis0", 1, true}, {"Y", "Axis1", 2, false}, {"R", "Axis2", 3, true}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.axis) + " round " + std::to_string(round));
      ASSERT_TRUE(WaitFor([&] { return AxisNamed(c.axis)->IsLSEnabledKnown(); }));
      EXPECT_EQ(AxisNamed(c.axis)->GetLSEnabled(), c.on);
      ShowAxis(c.axis);
      Page(c.axis)->TimerTimer();
      EXPECT_EQ(Page(c.axis)->rdBtnLSOn->isChecked(), c.on);
      EXPECT_EQ(Page(c.axis)->rdBtnLSOff->isChecked(), !c.on);
      EXPECT_EQ(rig_.sim->State(c.address).lockedLS, c.on ? 'N' : 'O');
    }
    saveAsAndOpen();
    ui_test::IniView file = Read(saved);
    for (const Case& c : cases) EXPECT_EQ(file[c.section]["LSEnabled"], c.on ? "1" : "0") << c.axis;
  }
  for (int i = 0; i < 3; ++i) {
    window_->GetPanels()->GetForms()->Get(i)->RefreshStatus();
    const bool suffix =
        window_->GetPanels()->GetForms()->Get(i)->stStatus->text().toStdString().find("OFF LS") != std::string::npos;
    EXPECT_EQ(suffix, !cases[i].on) << cases[i].axis;
  }

  // What the user sets is kept: X's switches off on its controller page, then Save As and Open.
  ShowAxis("X");
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  AnswerPassword();
  page->rdBtnLSOff->click();
  ASSERT_EQ(rig_.sim->State(1).lockedLS, 'O');
  saveAsAndOpen();
  ui_test::IniView file = Read(saved);
  EXPECT_EQ(file["Axis0"]["LSEnabled"], "0");
  EXPECT_EQ(file["Axis2"]["LSEnabled"], "1");
  // Switched on again on the controller (by hand, as after a power cycle), the reload switches
  // them off as the file says; R's stay on.
  rig_.sim->With(1, [](qsdsim::QsdController& c) { c.State().lockedLS = 'N'; });
  rig_.dialogs.QueueText(saved);
  setup_->OpenAction->trigger();
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()) && rig_.sim->State(1).lockedLS == 'O'; }));
  EXPECT_EQ(rig_.sim->State(3).lockedLS, 'N');
}

TEST_F(RoundTrip, ANewAxisWithoutADriverSavesAndLoadsSilently) {
  Configure();
  Open();
  Advanced();
  Select(setup_, {});
  setup_->miLinear->trigger();
  Axis* added = AxisNamed("Linear");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetMotorDriver(), nullptr);
  TMoveFrameworkForm* panel = window_->GetPanels()->GetForms()->Get(3);
  panel->RefreshStatus();
  EXPECT_EQ(panel->stStatus->text(), TMoveFrameworkForm::kNoDriverText);
  Select(setup_, {"Linear"});
  EXPECT_FALSE(Find<QLabel>("labNoMotorPage")->isHidden());
  EXPECT_EQ(Find<QLabel>("labNoMotorPage")->text(), "This axis has no motor driver: choose its type above");

  const std::string saved = rig_.dir.PathOf("new.zcf");
  rig_.dialogs.QueueText(saved);
  setup_->SaveAsAction->trigger();
  ui_test::IniView file = Read(saved);
  EXPECT_EQ(file["Axis3"]["Name"], "Linear");
  EXPECT_EQ(file["Axis3"]["MotorDriverType"], "-1");
  EXPECT_EQ(file["Axis3"].count("MotorDeviceAddress"), 0u);

  rig_.dialogs.Clear();
  rig_.dialogs.QueueText(saved);
  setup_->OpenAction->trigger();
  ASSERT_EQ(rig_.dialogs.Shown().size(), 1u);  // the file dialog only: no word about a driver
  ASSERT_EQ(M()->AxisCount(), 4);
  EXPECT_EQ(AxisNamed("Linear")->GetMotorDriver(), nullptr);
  EXPECT_EQ(AxisNamed("Linear")->GetMotorDriverType(), Axis::kNoMotorDriver);
  panel = window_->GetPanels()->GetForms()->Get(3);
  panel->RefreshStatus();
  EXPECT_EQ(panel->stStatus->text(), TMoveFrameworkForm::kNoDriverText);
  EXPECT_TRUE(WaitFor([&] { return AxisNamed("X")->IsDriverInSync(); }));  // the others run as before
}

TEST_F(RoundTrip, NoAxisIsAddedPastTheMostAFileMayHold) {
  Configure();
  Open();
  Advanced();
  while (M()->AxisCount() < ConfigRules::kMaxAxes - 1) M()->AddAxis(new LinearAxis());
  Select(setup_, {});
  setup_->miLinear->trigger();
  ASSERT_EQ(M()->AxisCount(), ConfigRules::kMaxAxes);
  rig_.dialogs.Clear();
  setup_->miRotatoric->trigger();
  EXPECT_EQ(M()->AxisCount(), ConfigRules::kMaxAxes);
  ASSERT_EQ(rig_.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig_.dialogs.Shown()[0].text, "No axis is added: this manipulator has 64 axes, and from 0 to 64 axes are supported");
}

// The setup window deletes axes while it serves events (an axis thread is joined): a calibration
// row whose timer fires then, or before the rows are built anew, finds its axis gone.
TEST_F(RoundTrip, ACalibrationRowLetsGoOfAnAxisTheSetupWindowDeletes) {
  Configure();
  Open();
  Advanced();
  TManipulatorCalibrationForm calibration;
  calibration.SetManipulator(M());
  ASSERT_EQ(calibration.GetPanels()->Count(), 3);
  for (int i = 0; i < 3; ++i) calibration.GetPanels()->Get(i)->Timer->setInterval(1);
  TAxisCalibrationForm* rowOfY = calibration.GetPanels()->Get(1);
  ASSERT_EQ(rowOfY->GetAxis(), AxisNamed("Y"));
  Select(setup_, {"Y"});
  setup_->miRemoveAxis->trigger();
  ASSERT_EQ(AxisNamed("Y"), nullptr);
  EXPECT_EQ(rowOfY->GetAxis(), nullptr);
  rowOfY->TimerTimer();  // as a tick before the rebuild: nothing to read
  rowOfY->btnSetClick();
  rowOfY->btnClearClick();
  EXPECT_NE(calibration.GetPanels()->Get(0)->GetAxis(), nullptr);

  setup_->NewAction->trigger();  // every axis goes
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calibration.GetPanels()->Get(i)->GetAxis(), nullptr);
    calibration.GetPanels()->Get(i)->TimerTimer();
  }
}

}  // namespace
