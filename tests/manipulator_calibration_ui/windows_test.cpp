// The calibration window and the sample-transfer wizard on simulated controllers: a calibration
// started from the main window's calibration window against the QSD simulator's limit switches,
// a servo calibration against the simulated PLC, the wizard's way through and its abort, the
// rows' own buttons, and pictures of both windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <cmath>
#include <future>

#include "calibration_rig.h"
#include "wizard_support.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "drivers/manipulator/core/calibration/calibration.h"
#include "drivers/manipulator/ui/calibration/calibration_windows.h"
#include "drivers/manipulator/ui/calibration/taxiscalibrationform.h"
#include "drivers/manipulator/ui/calibration/tdockcalibration.h"
#include "drivers/manipulator/ui/calibration/tmanipulatorcalibrationform.h"
#include "drivers/manipulator/ui/object_interface_window_adapter.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "framework/tzmdoubleedit.h"
#include "tests/support/xscreen/screen_picture.h"

namespace calib_test {
namespace {

using dock_wizard::StepText;

bool Near(double a, double b, double tolerance = 0.01) { return std::fabs(a - b) < tolerance; }

bool Idle(Axis* axis) {
  return !axis->IsCalibrationInProgress() && axis->GetMotorDriver()->GetCalibration()->GetStatus() == 0;
}

void SavePicture(QWidget* window, const char* name) { screen_picture::Expect(window, name); }

TEST(CalibrationWindow, TheMainWindowsCalibrationFindsTheSwitchOfTheQsdController) {
  Rig rig;
  rig.StartQsd(2);
  rig.WriteConfiguration(2, QsdAxis(0, "X", 1, "VisualAutoCalibration=1\nCalibrated=0\n") + QsdAxis(1, "Y", 2));
  TTManipulatorForm main;
  main.Show();
  Manipulator* m = main.GetManipulator();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllAnswering(m); }));

  main.CalibrateAction->trigger();
  ASSERT_NE(main.GetCalibrationForm(), nullptr);
  auto* window = dynamic_cast<TManipulatorCalibrationForm*>(main.GetCalibrationForm()->Form());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Caption(), "Calibration Axis");
  ASSERT_EQ(window->GetPanels()->Count(), 2);
  EXPECT_EQ(Row(window, 0)->gboxAxisName->title(), "X");
  EXPECT_EQ(Row(window, 0)->lbUnit->text(), "[mm]");
  EXPECT_TRUE(Row(window, 0)->btnAuto->isEnabled());
  EXPECT_FALSE(Row(window, 1)->btnAuto->isEnabled());  // no automatic calibration for Y
  EXPECT_EQ(window->height(), 2 * 52);

  // From 10 mm above the switch's place the axis finds it, and its zero lies 0.5 mm off it.
  Axis* x = m->GetAxis(0);
  rig.qsd->With(1, [](qsdsim::QsdController& c) {
    c.State().backwardLimit -= 4000;
    c.State().forwardLimit -= 4000;
  });
  Row(window, 0)->btnAuto->click();
  EXPECT_TRUE(WaitFor([&] { return !Row(window, 0)->btnSet->isEnabled(); }));  // while it runs
  ASSERT_TRUE(WaitFor([&] { return x->IsCalibrated() && Idle(x); }, std::chrono::seconds(90)));
  for (const auto& d : rig.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
  EXPECT_EQ(rig.qsd->State(1).position, 0.0);
  EXPECT_EQ(rig.qsd->State(1).backwardLimit, -0.5 * kStepsPerMm);
  EXPECT_TRUE(WaitFor([&] { return Row(window, 0)->btnSet->isEnabled(); }));
  EXPECT_EQ(ui_test::ReadWithConfigParser(rig.configPath)["Axis0"]["Calibrated"], "1");
}

// One stepper axis for the step-size cases: its switch 300 steps behind the controller's start,
// speeds and ramps the same in steps whatever a step is in axis units.
struct StepCase {
  const char* name;
  int stepsPerRevolution;
  bool rotary;
  double distance;  // DistanceFromRefPoint, in axis units
  int zeroSteps;    // the steps the distance rounds to: where the zero lies off the switch
};

Manipulator* LoadStepCase(Rig& rig, const StepCase& c, const std::string& axisName) {
  const double unit = (c.rotary ? 360.0 : 1.0) / c.stepsPerRevolution;  // axis units per step
  const auto units = [unit](double steps) { return std::to_string(steps * unit); };
  rig.StartQsd(1);
  rig.qsd->With(1, [](qsdsim::QsdController& ctl) { ctl.State().backwardLimit = -300; });
  std::string section = std::string(c.rotary ? "IsRotatoric0=1\n" : "") + "[Axis0]\nName=" + axisName +
                        "\nMotorDriverType=0\nAxisPortNo=" + std::to_string(kCom) +
                        "\nMotorDeviceAddress=1\nMotorLogicalGroup=1\nGear=1\nMotorStepsPerRev=" +
                        std::to_string(c.stepsPerRevolution) + "\nVelocity=" + units(1000) +
                        "\nMinVelocity=" + units(10) + "\nMaxVelocity=" + units(2000) +
                        "\nCalibrationVelocity=" + units(1000) + "\nVelocityCalibDrive=" + units(200) +
                        "\nAcceleration=" + units(20000) + "\nDeceleration=" + units(20000) +
                        "\nMinAcceleration=" + units(10) + "\nMaxAcceleration=" + units(40000) +
                        "\nMinDeceleration=" + units(10) + "\nMaxDeceleration=" + units(40000) +
                        (c.rotary ? "\nMinPosition=0\nMaxPosition=360\nBLSCalibration=36\n"
                                  : "\nMinPosition=-100\nMaxPosition=100\nBLSCalibration=1\n") +
                        "EnableControlRange=0\nLSEnabled=1\nProtocolTimeOut=250\nCurrentNormalMax=3\n"
                        "CurrentMotionMax=3\nVisualAutoCalibration=1\nCalibrated=0\nDistanceFromRefPoint=" +
                        std::to_string(c.distance) + "\n";
  return rig.Load(1, section);
}

// A move ends on a whole step: the zero goes where the distance rounds to, whether or not the
// distance is a whole number of steps, on fine, coarse and rotary axes alike.
TEST(CalibrationWindow, AutoTakesTheZeroWhereTheDistanceRoundsToInSteps) {
  const StepCase cases[] = {
      {"fine, 0.0025 mm per step, 200.48 steps", 400, false, 0.5012, 200},
      {"coarse, 0.025 mm per step, 100.48 steps", 40, false, 2.512, 100},
      {"coarse, 0.025 mm per step, 100.6 steps", 40, false, 2.515, 101},
      {"rotary, 400 steps per turn, 1.11 steps", 400, true, 1.0, 1},
      {"coarse, a whole number of steps", 40, false, 2.5, 100},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Manipulator* m = LoadStepCase(rig, c, "X");
    Axis* x = m->GetAxis(0);
    auto window = OpenCalibration(m);
    Row(dynamic_cast<TManipulatorCalibrationForm*>(window->Form()), 0)->btnAuto->click();
    ASSERT_TRUE(WaitFor([&] { return x->IsCalibrationInProgress(); }));
    ASSERT_TRUE(WaitFor([&] { return Idle(x); }, std::chrono::seconds(90)));
    for (const auto& d : rig.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
    EXPECT_TRUE(x->IsCalibrated());
    EXPECT_EQ(ui_test::ReadWithConfigParser(rig.configPath)["Axis0"]["Calibrated"], "1");
    // The counter reads 0 where the move ended, that many steps off the switch.
    EXPECT_EQ(rig.qsd->State(1).position, 0.0);
    EXPECT_EQ(rig.qsd->State(1).backwardLimit, -c.zeroSteps);
    EXPECT_TRUE(WaitFor([&] { return x->GetPosition(true) == 0.0; }));
    EXPECT_EQ(std::stod(ui_test::ReadWithConfigParser(rig.configPath)["Axis0"]["DistanceFromRefPoint"]), c.distance);
  }
}

// However close to its target the final move was when the user stopped it, the run fails: the
// axis at rest, no longer calibrated, the failure told.
TEST(CalibrationWindow, AStopDuringTheMoveToTheDistanceFailsTheRun) {
  Rig rig;
  Manipulator* m = LoadStepCase(rig, {"fine", 400, false, 10.0012, 4000}, "X");
  Axis* x = m->GetAxis(0);
  x->SetCalibrated(true);
  auto window = OpenCalibration(m);
  Row(dynamic_cast<TManipulatorCalibrationForm*>(window->Form()), 0)->btnAuto->click();
  // The counters are zeroed on the switch, then the axis heads for the distance.
  ASSERT_TRUE(WaitFor([&] { return rig.qsd->State(1).moving && rig.qsd->State(1).target > 0; },
                      std::chrono::seconds(90)));
  x->Stop(false);
  ASSERT_TRUE(WaitFor([&] { return Idle(x); }, std::chrono::seconds(30)));
  ASSERT_EQ(rig.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig.dialogs.Shown()[0].text,
            "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
            "dependency axis reach one of limit switches. The process has been stopped");
  EXPECT_EQ(rig.dialogs.Shown()[0].caption, "Calibration: X");
  EXPECT_FALSE(x->IsCalibrated());
  EXPECT_EQ(ui_test::ReadWithConfigParser(rig.configPath)["Axis0"]["Calibrated"], "0");
  EXPECT_FALSE(rig.qsd->State(1).moving);
  EXPECT_GT(rig.qsd->State(1).position, 0.0);
  EXPECT_LT(rig.qsd->State(1).position, 4000.0);
}

TEST(CalibrationWindow, AServoAxisCalibratesAgainstThePlc) {
  Rig rig;
  Manipulator* m = rig.Load(1, ServoAxis(0, "S", 2, "VisualAutoCalibration=1\nCalibrated=0\n"));
  Axis* s = m->GetAxis(0);
  auto window = OpenCalibration(m);
  auto* form = dynamic_cast<TManipulatorCalibrationForm*>(window->Form());
  ASSERT_EQ(form->GetPanels()->Count(), 1);
  Row(form, 0)->btnAuto->click();
  ASSERT_TRUE(WaitFor([&] { return s->IsCalibrated() && Idle(s); }, std::chrono::seconds(120)));
  for (const auto& d : rig.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
  // The PLC drove to the reference, then to the distance, and that place became the zero.
  EXPECT_TRUE(WaitFor([&] { return Near(s->GetPosition(true), 0.0); }));
  EXPECT_TRUE(Near(Plc().AxisPosition(1), 0.0, 1.0));
}

TEST(CalibrationWindow, RowsSetAndClear) {
  Rig rig;
  rig.StartQsd(1);
  Manipulator* m = rig.Load(1, QsdAxis(0, "X", 1, "Calibrated=0\nFlagAllowConfigCalib=0\nUserConfigCalib=1\n"));
  Axis* x = m->GetAxis(0);
  auto window = OpenCalibration(m);
  TAxisCalibrationForm* row = Row(dynamic_cast<TManipulatorCalibrationForm*>(window->Form()), 0);
  // The user-configuration box shows the axis's flag but is not the user's to change here.
  row->TimerTimer();
  EXPECT_TRUE(row->cBoxUserConfigCalib->isChecked());
  EXPECT_FALSE(row->cBoxUserConfigCalib->isEnabled());
  // The typed position stays below the range's end by one unit.
  row->dePosition->SetEditMode();
  row->dePosition->setText("150");
  row->dePosition->OnExitEdit(row->dePosition);
  EXPECT_DOUBLE_EQ(row->GetCalibrationPosition(), 99.0);
  row->dePosition->SetEditMode();
  row->dePosition->setText("1.5");
  row->dePosition->OnExitEdit(row->dePosition);
  row->btnSet->click();
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  EXPECT_TRUE(x->IsCalibrated());
  EXPECT_EQ(rig.qsd->State(1).position, 600.0);
  EXPECT_EQ(rig.qsd->State(1).target, 600);
  EXPECT_TRUE(WaitFor([&] { return Near(x->GetPosition(true), 1.5); }));

  // A controller that refuses the counter: the failure shows, the flag stays.
  x->SetCalibrated(false);
  rig.qsd->With(1, [](qsdsim::QsdController& c) { c.State().refused = {'P'}; });
  row->btnSet->click();
  ASSERT_EQ(rig.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig.dialogs.Shown()[0].text, TAxisCalibrationForm::kSetFailed);
  EXPECT_EQ(rig.dialogs.Shown()[0].caption, "Calibration: Axis X");
  EXPECT_FALSE(x->IsCalibrated());

  // Clear on an axis in error drops its calibration. The poll is stopped first: it would re-state
  // the axis from its controller, which is not in error.
  x->StopPolling();
  x->SetCalibrated(true);
  x->SetState(Axis::kError);
  row->btnClear->click();
  EXPECT_FALSE(x->IsCalibrated());
}

TEST(CalibrationWindow, WithoutAxesItSaysSo) {
  Manipulator empty;
  auto window = OpenCalibration(&empty);
  auto* form = dynamic_cast<TManipulatorCalibrationForm*>(window->Form());
  EXPECT_EQ(form->height(), 50);
  EXPECT_FALSE(form->FlowPanelCaption->isHidden());
  EXPECT_EQ(form->FlowPanelCaption->text(), "No axis to calibration");
}

class DockWizard : public ::testing::Test {
 protected:
  // The wizard of axis Q (dock calibration), started from the calibration window as a user does.
  TDockCalibration* Start(const std::string& keys) {
    rig_.StartQsd(1);
    m_ = rig_.Load(1, QsdAxis(0, "Q", 1, std::string(kDockKeys) + keys));
    q_ = m_->GetAxis(0);
    window_ = OpenCalibration(m_);
    Row(dynamic_cast<TManipulatorCalibrationForm*>(window_->Form()), 0)->btnAuto->click();
    TDockCalibration* wizard = WizardOf(q_);
    EXPECT_NE(wizard, nullptr);
    if (wizard == nullptr)
      for (const auto& d : rig_.dialogs.Shown()) ADD_FAILURE() << "refused: " << d.caption << ": " << d.text;
    return wizard;
  }
  // Chooses the kind and goes on to the reference point.
  void ChooseAndGo(TDockCalibration* wizard, QRadioButton* kind) {
    kind->click();
    EXPECT_TRUE(WaitFor([&] { return !wizard->btnNext->isHidden(); }));
    wizard->btnNext->click();
  }
  Rig rig_;
  Manipulator* m_ = nullptr;
  Axis* q_ = nullptr;
  std::unique_ptr<ManipulatorCalibrationWindow> window_;
};

TEST_F(DockWizard, PutsASampleThroughBothPositions) {
  TDockCalibration* wizard = Start("PositionPut_Dock=2\nPositionGet_Dock=4\n");
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->Visible());
  EXPECT_TRUE(wizard->IsRunning());
  EXPECT_EQ(wizard->Caption(), "Calibration axis - Q");
  EXPECT_EQ(wizard->labName->text(), "Pellarack sample transfer");
  EXPECT_EQ(Memo(wizard), StepText(0));
  wizard->TimerTimer();
  EXPECT_TRUE(wizard->btnNext->isHidden());  // no kind chosen yet
  EXPECT_TRUE(wizard->btnBack->isHidden());

  ChooseAndGo(wizard, wizard->rbDockSample);
  EXPECT_EQ(wizard->GetStep(), 1);
  EXPECT_TRUE(wizard->rbReceiveSample->isHidden());
  EXPECT_FALSE(wizard->rbDockSample->isEnabled());
  // The base calibration finds the reference; the wizard goes on to the unlock position by itself.
  ASSERT_TRUE(WaitFor([&] { return wizard->GetStep() == 2; }, std::chrono::seconds(90)));
  EXPECT_TRUE(q_->IsCalibrated());
  ASSERT_TRUE(WaitFor([&] { return Memo(wizard) == StepText(7); }, std::chrono::seconds(30)));
  EXPECT_TRUE(Near(q_->GetPosition(true), 2.0));
  EXPECT_TRUE(wizard->btnBack->isHidden());  // never in operation mode
  wizard->btnNext->click();
  ASSERT_TRUE(WaitFor([&] { return Memo(wizard) == StepText(12); }, std::chrono::seconds(30)));
  EXPECT_TRUE(Near(q_->GetPosition(true), 4.0));
  wizard->btnNext->click();
  EXPECT_EQ(wizard->GetStep(), 4);
  EXPECT_EQ(Memo(wizard), StepText(8));
  ASSERT_TRUE(WaitFor([&] { return !wizard->btnOK->isHidden(); }));
  EXPECT_EQ(wizard->btnOK->x(), 339);
  wizard->btnOK->click();
  EXPECT_FALSE(wizard->Visible());
  EXPECT_FALSE(wizard->IsRunning());
  EXPECT_DOUBLE_EQ(q_->GetVelocity(), 5.0);  // put back
  for (const auto& d : rig_.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
}

TEST_F(DockWizard, AStopDuringTheMoveAbortsIt) {
  TDockCalibration* wizard = Start("PositionGet_Receive=60\n");
  ASSERT_NE(wizard, nullptr);
  ChooseAndGo(wizard, wizard->rbReceiveSample);
  ASSERT_TRUE(WaitFor([&] { return wizard->GetStep() == 2 && q_->IsInMotion(); }, std::chrono::seconds(90)));
  EXPECT_TRUE(WaitFor([&] { return Memo(wizard) == StepText(2); }));  // to the lock position
  q_->Stop(false);
  ASSERT_TRUE(WaitFor([&] { return !wizard->Visible(); }));
  EXPECT_FALSE(wizard->IsRunning());
  EXPECT_EQ(Memo(wizard), StepText(11));
  ASSERT_FALSE(rig_.dialogs.Shown().empty());
  EXPECT_EQ(rig_.dialogs.Shown().back().text, StepText(11));
  EXPECT_EQ(rig_.dialogs.Shown().back().caption, "Calibration axis Q");
  EXPECT_FALSE(q_->IsInMotion());
}

TEST_F(DockWizard, ConfigurationTeachesThePositionAndOnlyFocusInsideStopsTheAxis) {
  TDockCalibration* wizard = Start("UserConfigCalib=1\n");
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->labName->text(), "Configuration Pellarack sample transfer");
  ChooseAndGo(wizard, wizard->rbDockSample);
  // The base calibration ends with the manual correction box (answered OK by default).
  ASSERT_TRUE(WaitFor([&] { return wizard->GetStep() == 2; }, std::chrono::seconds(90)));
  EXPECT_EQ(Memo(wizard), StepText(15));
  ASSERT_TRUE(WaitFor([&] { return !wizard->btnOK->isHidden(); }));
  EXPECT_TRUE(wizard->btnNext->isHidden());  // until the position is confirmed

  // OK teaches the position where the axis stands and unlocks Next and Back.
  const double taught = q_->GetPosition(true);
  wizard->btnOK->click();
  EXPECT_EQ(Memo(wizard), StepText(10));
  EXPECT_DOUBLE_EQ(q_->GetDockPosition(1), taught);  // the dock station's Put position
  EXPECT_TRUE(WaitFor([&] { return !wizard->btnNext->isHidden() && !wizard->btnBack->isHidden(); }));
  // Taught is written: the file holds the position at once, with no Save, for the next start.
  std::string error;
  auto file = ui_test::ReadWithConfigParser(rig_.configPath, &error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(file["Axis0"].count("PositionPut_Dock"), 1u);
  EXPECT_NEAR(std::stod(file["Axis0"]["PositionPut_Dock"]), taught, 1e-9);
  EXPECT_EQ(file["Axis0"].count("PositionGet_Dock"), 0u);  // the other position was not taught

  // The user drives the axis from the main window: the wizard losing the focus to it stops nothing.
  QWidget elsewhere;
  elsewhere.show();
  wizard->activateWindow();
  QApplication::setActiveWindow(wizard);
  wizard->btnOK->setFocus(Qt::OtherFocusReason);
  q_->SetTargetPosition(q_->GetPosition(true) + 20);
  q_->SetVelocity(2);
  q_->StartMove(false, true);
  ASSERT_TRUE(WaitFor([&] { return q_->IsInMotion(); }));
  QApplication::setActiveWindow(&elsewhere);
  EXPECT_NE(QApplication::focusWidget(), wizard->btnOK);
  EXPECT_TRUE(rig_.qsd->State(1).moving);  // a stop would have reached the controller by now
  // Focus going from OK to another control of the wizard does. (A stop during a move seen by the
  // wizard's timer aborts the wizard: whether it saw this one depends on its ticks.)
  elsewhere.hide();
  QApplication::setActiveWindow(wizard);
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == wizard; }));
  wizard->btnOK->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), wizard->btnOK);
  wizard->btnExit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return !q_->IsInMotion(); }));
  EXPECT_FALSE(rig_.qsd->State(1).moving);

  wizard->btnExit->click();
  EXPECT_FALSE(wizard->Visible());
  EXPECT_TRUE(q_->GetUserConfigCalib());  // put back
}

// A host drives the object interface from a thread of its own: the calibration window comes
// with it, and a dock calibration asked for there opens the wizard on the GUI thread.
TEST(ObjectInterface, CalibrationWindowAndAWizardStartedOnTheHostsThread) {
  Rig rig;
  rig.StartQsd(1);
  rig.WriteConfiguration(1, QsdAxis(0, "Q", 1, kDockKeys));
  ObjectInterfaceWindowAdapter::Register();
  WrapperManipulator wrapper;
  const auto onHost = [](const std::function<int32_t()>& call) {
    std::future<int32_t> answer = std::async(std::launch::async, call);
    EXPECT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
  };
  std::string path = rig.configPath;
  EXPECT_EQ(onHost([&] { return wrapper.LoadConfiguration(path.data()); }), 1);
  auto* window = dynamic_cast<TManipulatorCalibrationForm*>(static_cast<platform::VclForm*>(wrapper.GetCalibrationForm()));
  ASSERT_NE(window, nullptr);
  window->Show();
  ASSERT_EQ(window->GetPanels()->Count(), 1);
  Axis* q = wrapper.GetManipulator()->GetAxis(0);
  ASSERT_TRUE(WaitFor([&] { return Answering(q); }));

  EXPECT_EQ(onHost([&] { return wrapper.CalibrateAxis(0); }), 1);
  const bool shown = WaitFor([&] { return WizardOf(q) != nullptr && WizardOf(q)->Visible(); });
  for (const auto& d : rig.dialogs.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
  ASSERT_TRUE(shown);
  EXPECT_TRUE(WizardOf(q)->IsRunning());
  WizardOf(q)->btnExit->click();
  EXPECT_FALSE(WizardOf(q)->IsRunning());
}

TEST(Pictures, CalibrationWindowAndWizard) {
  Rig rig;
  rig.StartQsd(3);
  Manipulator* m = rig.Load(3, QsdAxis(0, "X", 1, "VisualAutoCalibration=1\n") + QsdAxis(1, "Y", 2) +
                                   QsdAxis(2, "Q", 3, std::string(kDockKeys) + "FlagAllowConfigCalib=1\n"));
  auto window = OpenCalibration(m);
  QWidget* form = window->Form();
  ASSERT_TRUE(WaitFor([&] { return form->isVisible(); }));
  for (int i = 0; i < 3; ++i) Row(dynamic_cast<TManipulatorCalibrationForm*>(form), i)->TimerTimer();
  SavePicture(form, "calibration_window");

  Row(dynamic_cast<TManipulatorCalibrationForm*>(form), 2)->btnAuto->click();
  TDockCalibration* wizard = WizardOf(m->GetAxis(2));
  ASSERT_NE(wizard, nullptr);
  wizard->rbDockSample->click();
  wizard->TimerTimer();
  ASSERT_TRUE(WaitFor([&] { return wizard->isVisible(); }));
  SavePicture(wizard, "dock_wizard");
  wizard->btnExit->click();
}

}  // namespace
}  // namespace calib_test
