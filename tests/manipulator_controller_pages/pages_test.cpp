// The controller pages as the motor factory makes them, on axes of simulated controllers: the QSD
// simulator over a pseudo-terminal, the stepper library's simulation, the simulated PLC. What a
// read-back brings into the axis and the page, what a Set leaves in the controller, a read-back
// that fails, and the port list from the rig's COM folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "../manipulator_setup/named_widgets.h"
#include "../manipulator_calibration_ui/calibration_rig.h"
#include "drivers/manipulator/core/kernel/object_guard.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/core/plc/plc_interface.h"
#include "drivers/manipulator/core/plc/plc_protocol.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "drivers/manipulator/ui/object_interface_window_adapter.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/setup/setup_window_factory.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/setup/tmanipulatorsetupform.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "drivers/manipulator/ui/controllers/controller_change.h"
#include "drivers/manipulator/ui/controllers/tnanotecsetupform.h"
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"
#include "drivers/manipulator/ui/controllers/tservosetupform.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "tests/support/xscreen/screen_picture.h"

namespace calib_test {
namespace {

using setup_test::Child;

constexpr const char* kSetDone = "The parameters were set correctly in the driver";
constexpr const char* kSetProblem = "The problem with sending the controller parameters";
constexpr const char* kAllRead = "All parameters have been correctly received";
constexpr const char* kNotAllRead =
    "Not all parameters have been correctly received. The following parameters were received incorrectly: ";

// As a person types into a value edit and leaves it.
void Type(TZMCustomEdit* edit, const std::string& text) {
  edit->SetEditMode();
  edit->setText(QString::fromStdString(text));
  edit->OnExitEdit(edit);
}

// The page the factory attached to the axis's driver, attached and filled as the axis setup
// window does.
template <typename Page>
Page* PageOf(Axis* axis) {
  MotorDriver* driver = axis->GetMotorDriver();
  auto* page = dynamic_cast<Page*>(driver->GetSetupForm());
  if (page == nullptr) return nullptr;
  page->SetMotor(driver, axis);
  page->ShowValues();
  page->show();
  return page;
}

void SavePicture(QWidget* page, const char* name) { screen_picture::Expect(page, name); }

std::string LastText(Rig& rig) {
  const auto shown = rig.dialogs.Shown();
  return shown.empty() ? std::string() : shown.back().text;
}

class QsdPage : public ::testing::Test {
 protected:
  QsdPage() {
    rig_.StartQsd(1);
    axis_ = rig_.Load(1, QsdAxis(0, "Q", 1))->GetAxis(0);
    page_ = PageOf<TQSDSetupForm>(axis_);
  }
  qsdsim::QsdControllerState State() { return rig_.qsd->State(1); }
  void Controller(const std::function<void(qsdsim::QsdControllerState&)>& change) {
    rig_.qsd->With(1, [&](qsdsim::QsdController& c) { change(c.State()); });
  }
  Rig rig_;
  Axis* axis_ = nullptr;
  TQSDSetupForm* page_ = nullptr;
};

TEST_F(QsdPage, ShowsItsControllerAndTheComFolderPorts) {
  ASSERT_NE(page_, nullptr);
  // The rig's COM folder holds COM7, linked to the simulator's line.
  const std::vector<int>& ports = page_->GetPortList();
  EXPECT_NE(std::find(ports.begin(), ports.end(), kCom), ports.end());
  EXPECT_EQ(page_->cboxPortNo->currentText(), "COM7");
  EXPECT_FALSE(page_->panelCOM->isHidden());
  EXPECT_TRUE(page_->panelTCP->isHidden());
  EXPECT_EQ(page_->ieMotorAddress->GetValue(), 1);
  EXPECT_EQ(page_->ieMotorGroup->GetValue(), 1);
  EXPECT_EQ(page_->cbStepsPerRev->currentText(), "400");
  EXPECT_TRUE(page_->rdBtnLSOn->isChecked());
  EXPECT_EQ(page_->ieTimeOut->GetValue(), 250);
  page_->TimerTimer();
  EXPECT_TRUE(page_->lbStatus->text().endsWith(" - 52")) << page_->lbStatus->text().toStdString();  // 'R'
  EXPECT_TRUE(rig_.dialogs.Shown().empty());
  SavePicture(page_, "qsd_page");

  // Detached (as the axis setup window does before it replaces the driver) the page shows dashes.
  page_->SetMotor(nullptr, nullptr);
  page_->ShowValues();
  EXPECT_EQ(page_->ieMotorAddress->text(), "-------------");
  EXPECT_FALSE(page_->rdBtnLSOn->isChecked() || page_->rdBtnLSOff->isChecked());
  EXPECT_FALSE(page_->btnSetAcceleration->isEnabled());
  page_->SetMotor(axis_->GetMotorDriver(), axis_);
  page_->ShowValues();
  EXPECT_TRUE(page_->btnSetAcceleration->isEnabled());
}

TEST_F(QsdPage, ReadBackBringsTheControllersParametersIntoTheAxis) {
  Controller([](qsdsim::QsdControllerState& s) {
    s.stepMode = 8;  // 800 steps per revolution
    s.counterSize = 1000000;
    s.blsDistance = 400;
    s.flsDistance = 1200;
    s.lsVelocity = 200;
    s.normalCurrent = 5;  // 1.0 A
    s.motionCurrent = 10;
    s.encoderOn = 1;
    s.windowSize = 40;
    s.encoderRatio = 3 | (5 << 16);
    s.directionSettings = 9;
    s.version = 0x01020304;
  });
  page_->btnReadFromDevice->click();
  EXPECT_EQ(LastText(rig_), kAllRead);
  EXPECT_EQ(axis_->GetMotorStepsPerRev(), 800);
  EXPECT_EQ(axis_->GetCounterSize(), 1000000);
  EXPECT_DOUBLE_EQ(axis_->GetBLSDistance(), 0.5);
  EXPECT_DOUBLE_EQ(axis_->GetFLSDistance(), 1.5);
  EXPECT_DOUBLE_EQ(axis_->GetFVelocityLS(), 0.25);
  EXPECT_DOUBLE_EQ(axis_->GetNormalCurrent(), 1.0);
  EXPECT_DOUBLE_EQ(axis_->GetMotionCurrent(), 2.0);
  EXPECT_TRUE(axis_->GetUseEncoder());
  EXPECT_DOUBLE_EQ(axis_->GetEncoderWindowSize(), 0.05);
  EXPECT_DOUBLE_EQ(axis_->GetEncoderNumerator(), 3);
  EXPECT_DOUBLE_EQ(axis_->GetEncoderDenominator(), 5);
  EXPECT_EQ(axis_->GetDirectionSettings(), 9);
  EXPECT_EQ(axis_->GetFirmwareVersion(), 0x01020304);
  // The page shows what was read.
  EXPECT_EQ(page_->cbStepsPerRev->currentText(), "800");
  EXPECT_EQ(page_->ieBackwardOffset->text(), "0.5");
  EXPECT_EQ(page_->ieNumerator->GetValue(), 3);
  EXPECT_TRUE(page_->cboxEncoder->isChecked());
  EXPECT_EQ(page_->checkListBoxDirection->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(page_->checkListBoxDirection->item(3)->checkState(), Qt::Checked);
  EXPECT_EQ(page_->labVersionFirmware->text(), "QSD Firmware :  1.2 - 3.4");
}

TEST_F(QsdPage, AReadBackThatFailsNamesWhatWasNotRead) {
  Controller([](qsdsim::QsdControllerState& s) {
    s.refused = {'a', 'o', 'b'};  // acceleration, deceleration, BLS distance
    s.blsDistance = 400;
  });
  const double distance = axis_->GetBLSDistance();
  page_->btnReadFromDevice->click();
  const auto shown = rig_.dialogs.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, std::string(kNotAllRead) + "Acceleration Deceleration  BLS Distance ");
  EXPECT_EQ(shown.back().caption, "Warning");
  EXPECT_DOUBLE_EQ(axis_->GetBLSDistance(), distance);  // not read, not stored
}

TEST_F(QsdPage, SetsGoToTheControllerAndIntoTheAxis) {
  Type(page_->ieNormalCurrent, "1.4");
  page_->btnNormalCurrent->click();
  EXPECT_EQ(State().normalCurrent, 7);
  EXPECT_DOUBLE_EQ(axis_->GetNormalCurrent(), 1.4);
  Type(page_->ieBackwardOffset, "2");
  page_->btnBackwardOffset->click();
  EXPECT_EQ(State().blsDistance, 800);
  page_->cbStepsPerRev->setCurrentIndex(1);  // "800"
  page_->btnStepPerRev->click();
  EXPECT_EQ(State().stepMode, 8);
  EXPECT_EQ(axis_->GetMotorStepsPerRev(), 800);
  page_->checkListBoxDirection->item(1)->setCheckState(Qt::Checked);
  page_->checkListBoxDirection->item(2)->setCheckState(Qt::Checked);
  page_->btnDirections->click();
  EXPECT_EQ(State().directionSettings, 6);
  Type(page_->ieNumerator, "3");
  Type(page_->ieDenominator, "5");
  page_->btnNumerator->click();
  EXPECT_EQ(State().encoderRatio, 3 | (5 << 16));
  for (const auto& d : rig_.dialogs.Shown()) EXPECT_EQ(d.text, kSetDone);
  EXPECT_EQ(rig_.dialogs.Shown().size(), 5u);

  // A refused value stays out of the axis.
  Controller([](qsdsim::QsdControllerState& s) { s.refused = {'M'}; });
  Type(page_->ieMotionCurrent, "2.4");
  page_->btnMotionCurrent->click();
  EXPECT_EQ(LastText(rig_), kSetProblem);
  EXPECT_NE(State().motionCurrent, 12);
  // A steps text that is no number is refused before anything is sent.
  page_->cbStepsPerRev->setEditText("8OO");
  page_->btnStepPerRev->click();
  EXPECT_EQ(LastText(rig_), "Wrong data format value of steps");
  EXPECT_EQ(rig_.dialogs.Shown().back().caption, "Error");
}

// A controller gets the same count for a value from the loaded file and from the page's Set button,
// by the axis's step rules: 0.29 mm at 400 steps per mm (115.99999999999999 as a double product)
// is 116 steps as a distance and 115 whole steps per second as a speed.
TEST(QsdCounts, TheFileAndThePageGiveTheControllerTheSameSteps) {
  using State = qsdsim::QsdControllerState;
  struct Case {
    const char* key;
    TZMDoubleEdit* TQSDSetupForm::*edit;
    QPushButton* TQSDSetupForm::*button;
    int32_t State::*field;
    int32_t steps;
  };
  const Case cases[] = {
      {"BLSDistance", &TQSDSetupForm::ieBackwardOffset, &TQSDSetupForm::btnBackwardOffset, &State::blsDistance, 116},
      {"FLSDistance", &TQSDSetupForm::ieForwardOffset, &TQSDSetupForm::btnForwardOffset, &State::flsDistance, 116},
      {"EncoderWindowSize", &TQSDSetupForm::ieWindowSize, &TQSDSetupForm::btnWindowSize, &State::windowSize, 116},
      {"FVelocityLS", &TQSDSetupForm::ieVelocityOffset, &TQSDSetupForm::btnVelocityLS, &State::lsVelocity, 115},
  };
  std::string keys;
  for (const Case& c : cases) keys += std::string(c.key) + "=0.29\n";
  Rig rig;
  rig.StartQsd(1);
  Axis* axis = rig.Load(1, QsdAxis(0, "Q", 1, keys))->GetAxis(0);
  auto* page = PageOf<TQSDSetupForm>(axis);
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Sent by the driver once the axis answers after the load.
    EXPECT_TRUE(WaitFor([&] { return rig.qsd->State(1).*c.field == c.steps; })) << rig.qsd->State(1).*c.field;
    rig.qsd->With(1, [&](qsdsim::QsdController& q) { q.State().*c.field = 0; });
    Type(page->*c.edit, "0.29");
    (page->*c.button)->click();
    EXPECT_EQ(rig.qsd->State(1).*c.field, c.steps);
  }
}

TEST_F(QsdPage, LimitSwitchesChangeOnlyWithTheAccessCode) {
  // Refused: the buttons and the controller stay.
  rig_.dialogs.QueueForm([](platform::VclForm& form) { dynamic_cast<TPasswordDlg&>(form).CancelBtn->click(); });
  page_->rdBtnLSOff->click();
  EXPECT_TRUE(page_->rdBtnLSOn->isChecked());
  EXPECT_FALSE(page_->rdBtnLSOff->isChecked());
  EXPECT_EQ(State().lockedLS, 'N');
  // Accepted: switched off in the controller and in the axis.
  rig_.dialogs.QueueForm([](platform::VclForm& form) {
    auto& dialog = dynamic_cast<TPasswordDlg&>(form);
    dialog.Password->setText("3827");
    dialog.OKBtn->click();
  });
  page_->rdBtnLSOff->click();
  EXPECT_TRUE(page_->rdBtnLSOff->isChecked());
  EXPECT_EQ(State().lockedLS, 'O');
  EXPECT_FALSE(axis_->GetLSEnabled());
  EXPECT_EQ(LastText(rig_), kSetDone);
}

TEST_F(QsdPage, TheBroadcastAddressIsWarnedOfAndCheckedAtTheNewAddress) {
  Type(page_->ieMotorAddress, "6");
  // Cancelled at the warning: nothing is sent.
  rig_.dialogs.QueueAnswer(platform::IDCANCEL);
  page_->btnSetMotorAddress->click();
  EXPECT_EQ(State().address, 1);
  ASSERT_EQ(rig_.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig_.dialogs.Shown()[0].text, TMotorSetupForm::kAddressWarning);
  // Confirmed: the controller takes the address and answers there.
  rig_.dialogs.QueueAnswer(platform::IDOK);
  page_->btnSetMotorAddress->click();
  EXPECT_EQ(rig_.qsd->State(6).address, 6);
  EXPECT_EQ(axis_->GetMotorDriver()->GetAddress(), 6);
  EXPECT_EQ(LastText(rig_), kSetDone);
  EXPECT_TRUE(WaitFor([&] { return axis_->IsDriverInSync() && axis_->GetDriverStatus() == 1; }));
  // The group goes to every controller of that address, after a warning too.
  Type(page_->ieMotorGroup, "3");
  rig_.dialogs.QueueAnswer(platform::IDOK);
  page_->btnSetMotorGroup->click();
  EXPECT_EQ(rig_.dialogs.Shown().end()[-2].text, TMotorSetupForm::kGroupWarning);
  EXPECT_EQ(LastText(rig_), kSetDone);
  EXPECT_EQ(rig_.qsd->State(6).group, 3);

  // Nobody answers at the new address: the failure shows.
  rig_.qsd->SetSilent(true);
  Type(page_->ieMotorAddress, "9");
  rig_.dialogs.QueueAnswer(platform::IDOK);
  page_->btnSetMotorAddress->click();
  rig_.qsd->SetSilent(false);
  EXPECT_EQ(LastText(rig_), kSetProblem);
}

// The broadcast address is the one every controller hears: the address field ends at 254, so no
// controller is given 255 as its own, nor addressed with it from the page.
TEST_F(QsdPage, NoControllerIsGivenTheBroadcastAddress) {
  Type(page_->ieMotorAddress, "255");
  EXPECT_EQ(page_->ieMotorAddress->text(), "254");
  EXPECT_EQ(axis_->GetMotorDriver()->GetAddress(), 254);
  rig_.dialogs.Clear();
  rig_.dialogs.QueueAnswer(platform::IDOK);
  page_->btnSetMotorAddress->click();
  EXPECT_EQ(rig_.qsd->State(254).address, 254);
  EXPECT_EQ(LastText(rig_), kSetDone);
}

// A write every controller on the line hears asks first. A move a remote client starts while that
// question is open, on any axis of the line, is found at the write, whether or not the axis's poll
// has read it back yet: nothing is written, and the user is told.
TEST(QsdLine, AMoveStartedWhileTheWarningIsOpenStopsTheWriteToEveryController) {
  Rig rig;
  rig.StartQsd(2);
  Manipulator* m = rig.Load(2, QsdAxis(0, "Q", 1) + QsdAxis(1, "P", 2));
  Axis* page = m->GetAxis(0);
  Axis* other = m->GetAxis(1);
  auto* form = PageOf<TQSDSetupForm>(page);
  ASSERT_NE(form, nullptr);
  // How far the moved axis's poll has got with the move when the page asks again at the write.
  enum class Poll {
    kReadBack,  // it shows the axis moving
    kHeldBack,  // it cannot have read it: the client holds the axis's driver, so the poll stores
                // nothing it reads until the write has been answered
    kRacing,    // either (the page's own axis: the write pauses its poll)
  };
  const struct Case {
    const char* what;
    QPushButton* TMotorSetupForm::*button;
    TZMIntegerEdit* TMotorSetupForm::*edit;
    const char* typed;  // the page's axis is addressed by it at once (the new address answers nobody yet)
    Axis* moved;
    Poll poll;
    const char* warning;
    const char* inMotion;
  } cases[] = {
      {"address; the other axis, read back", &TMotorSetupForm::btnSetMotorAddress, &TMotorSetupForm::ieMotorAddress,
       "6", other, Poll::kReadBack, TMotorSetupForm::kAddressWarning,
       "Axis in motion. You can't change the device address"},
      {"group as it is; the other axis, just started", &TMotorSetupForm::btnSetMotorGroup,
       &TMotorSetupForm::ieMotorGroup, "1", other, Poll::kHeldBack, TMotorSetupForm::kGroupWarning,
       "I'm in motion. You can't change the logical device group"},
      {"address as it is; this axis, just started", &TMotorSetupForm::btnSetMotorAddress,
       &TMotorSetupForm::ieMotorAddress, "1", page, Poll::kRacing, TMotorSetupForm::kAddressWarning,
       "Axis in motion. You can't change the device address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type(form->*c.edit, c.typed);
    std::vector<std::string> told;
    std::promise<void> answered;  // the write's refusal or result has been shown
    bool answeredSet = false;
    const std::shared_future<void> writeAnswered = answered.get_future().share();
    auto answer = [&] {
      if (answeredSet) return;
      answeredSet = true;
      answered.set_value();
    };
    std::thread client;
    platform::DialogBackend answering;
    answering.messageBox = [&](HWND, const std::string& text, const std::string&, uint32_t) -> int32_t {
      told.push_back(text);
      if (text != c.warning) {
        answer();
        return platform::IDOK;
      }
      // Meanwhile a client starts a long move, off the window's thread as the outside callers do.
      c.moved->SetTargetPosition(90.0);
      c.moved->SetVelocity(0.5);
      std::promise<bool> started;
      std::future<bool> start = started.get_future();
      client = std::thread([&c, m, writeAnswered, started = std::move(started)]() mutable {
        std::optional<Zelmar::ObjectGuard> hold;
        if (c.poll == Poll::kHeldBack) hold.emplace(c.moved->GetMotorDriver());
        started.set_value(m->StartAxis(c.moved));
        if (hold) writeAnswered.wait_for(std::chrono::seconds(30));
      });
      EXPECT_EQ(start.wait_for(std::chrono::seconds(30)), std::future_status::ready);
      EXPECT_TRUE(start.get());
      if (c.poll == Poll::kReadBack) {
        EXPECT_TRUE(WaitFor([&] { return c.moved->IsMoving(); }));
      }
      return platform::IDOK;
    };
    const platform::DialogBackend scripted = platform::SetDialogBackend(answering);
    (form->*c.button)->click();
    platform::SetDialogBackend(scripted);
    answer();
    if (client.joinable()) client.join();
    EXPECT_EQ(told, (std::vector<std::string>{c.warning, c.inMotion}));
    // Nothing was written: every controller keeps its address and group, and the move goes on.
    for (int address : {1, 2}) {
      EXPECT_EQ(rig.qsd->State(address).address, address);
      EXPECT_EQ(rig.qsd->State(address).group, 1);
    }
    const int moving = c.moved == page ? 1 : 2;
    EXPECT_TRUE(rig.qsd->State(moving).moving);
    // The page's axis goes back to its own controller before the stop: a stop that finds nobody at
    // the address typed stays owed there, and the address is then kept until that controller answers.
    Type(form->*c.edit, "1");
    m->StopAll(false);
    // At rest as the page sees it: every axis's poll has read its controller since the start.
    ASSERT_TRUE(WaitFor([&] {
      return AllAnswering(m) && !rig.qsd->State(moving).moving && !page->Motion().MayRunNow() &&
             !other->Motion().MayRunNow();
    }));
  }
}

TEST(NanotecPage, StepsWindowDirectionsAndReadBack) {
  Rig rig;
  ASSERT_TRUE(Rig::StartNanotec()) << "the stepper library is not in the run directory";
  Axis* axis = rig.Load(1, NanotecAxis(0, "N"))->GetAxis(0);
  auto* page = PageOf<TNanotecSetupForm>(axis);
  ASSERT_NE(page, nullptr);
  const NanotecSimExports& sim = NanotecSimExports::Get();
  ASSERT_EQ(page->checkListBoxDirection->count(), 4);
  EXPECT_TRUE(page->btnSetAcceleration->isHidden());

  // "1000" passes step mode 5 and stores 1000.
  page->cbStepsPerRev->setCurrentIndex(page->cbStepsPerRev->findText("1000"));
  page->btnStepPerRev->click();
  EXPECT_EQ(sim.Motor(kNanotecPort, 1).stepMode, 5);
  EXPECT_EQ(axis->GetMotorStepsPerRev(), 1000);
  // A window of 300 steps (0.3 mm at 1000 steps per mm) is cut to 249 steps, with no message, also
  // once the page's limits are refreshed (as its timer does).
  page->UpdateLimits();
  rig.dialogs.Clear();
  Type(page->ieWindowSize, "0.3");
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  EXPECT_EQ(page->ieWindowSize->text(), "0.2");  // 0.249 mm shown with the mask "0.0"
  EXPECT_DOUBLE_EQ(axis->GetEncoderWindowSize(), 0.249);
  page->btnWindowSize->click();
  EXPECT_NEAR(sim.Motor(kNanotecPort, 1).windowSize, 249, 1);  // the edit's units truncated to steps again
  // The direction list's bits reach the controller.
  page->checkListBoxDirection->item(2)->setCheckState(Qt::Checked);
  page->btnDirections->click();
  EXPECT_EQ(sim.Motor(kNanotecPort, 1).directionSettings, 4);
  page->rdBtnMove->click();
  EXPECT_EQ(axis->GetBehaviurLS(), 2);
  for (const auto& d : rig.dialogs.Shown()) EXPECT_EQ(d.text, kSetDone);

  // Read back: what the controller holds comes into the axis. (The values the new steps per
  // revolution changed went to the controller again at the axis's next reading: that is over before
  // the axis is set apart from its controller here.)
  ASSERT_TRUE(WaitFor([&] { return !axis->AreStepValuesOwed(); }));
  axis->SetMotorStepsPerRev(400);
  axis->SetDirectionSettings(0);
  page->btnReadFromDevice->click();
  EXPECT_EQ(LastText(rig), kAllRead);
  EXPECT_EQ(axis->GetMotorStepsPerRev(), 1000);
  EXPECT_EQ(axis->GetDirectionSettings(), 4);
  EXPECT_EQ(page->checkListBoxDirection->item(2)->checkState(), Qt::Checked);
  EXPECT_TRUE(page->rdBtnMove->isChecked());
  SavePicture(page, "nanotec_page");

  // A controller that does not answer: every value is listed.
  sim.setSilent(kNanotecPort, 1, 1);
  page->btnReadFromDevice->click();
  EXPECT_EQ(LastText(rig), std::string(kNotAllRead) +
                               "Acceleration Deceleration Limit switch  Steps Normal current Motion current Encoder "
                               "Window size Direction settings Behaviur LS ");
  sim.setSilent(kNanotecPort, 1, 0);
}

TEST(ServoPage, PlcKindPulsesAndReadBack) {
  Rig rig;
  Axis* axis = rig.Load(1, ServoAxis(0, "S", 2))->GetAxis(0);
  auto* page = PageOf<TServoSetupForm>(axis);
  ASSERT_NE(page, nullptr);
  PLCProtocol* plc = PLCProtocol::GetInstance();
  // FX3U: TCP hidden, COM chosen.
  EXPECT_TRUE(page->rBtnPLC_FX->isChecked());
  EXPECT_TRUE(page->rBtnCOM->isChecked());
  EXPECT_TRUE(page->rBtnTCP->isHidden());
  // Q again brings TCP back; with COM that is the Q00UJ on its serial line.
  page->rBtnPLC_Q->click();
  EXPECT_EQ(plc->GetDriverType(), 0);
  EXPECT_FALSE(page->rBtnTCP->isHidden());
  page->rBtnPLC_FX->click();
  EXPECT_EQ(plc->GetDriverType(), 2);

  // Pulses go to the PLC and into the axis.
  Type(page->iePulse, "5000");
  page->btnStepPerRev->click();
  EXPECT_EQ(LastText(rig), kSetDone);
  EXPECT_EQ(axis->GetMotorStepsPerRev(), 5000);
  EXPECT_FLOAT_EQ(static_cast<float>(PLCInterface::WordsToFloat(Plc().Register(180), Plc().Register(181))), 5000.0f);

  // Read back from the PLC's registers (served from blocks it refreshes every 400 ms).
  const uint32_t bits = std::bit_cast<uint32_t>(8000.0f);
  Plc().SetRegister(180, int32_t(bits & 0xFFFF));
  Plc().SetRegister(181, int32_t(bits >> 16));
  ASSERT_TRUE(WaitFor([&] {
    int pulses = 0;
    return axis->GetMotorDriver()->GetStepMode(&pulses) == 0 && pulses == 8000;
  }));
  page->btnReadFromDevice->click();
  EXPECT_EQ(LastText(rig), kAllRead);
  EXPECT_EQ(axis->GetMotorStepsPerRev(), 8000);
  EXPECT_EQ(page->iePulse->GetValue(), 8000);
  SavePicture(page, "servo_page");

  // A PLC that does not answer: the pulses are listed first, then the common values.
  Plc().SetFailing(true);
  ASSERT_TRUE(WaitFor([&] {
    int pulses = 0;
    return axis->GetMotorDriver()->GetStepMode(&pulses) != 0;
  }));
  page->btnReadFromDevice->click();
  EXPECT_EQ(LastText(rig), std::string(kNotAllRead) + "Acceleration Deceleration Limit switch Version firmware  Pulses ");
  EXPECT_EQ(axis->GetMotorStepsPerRev(), 8000);
  Plc().SetFailing(false);
}

// The axis setup window of a manipulator setup window, in advanced mode, showing the named axis.
TAxisSetupForm* ShowAxisSetup(Rig& rig, TManipulatorSetupForm* setup, const std::string& axis) {
  if (!setup->IsAdvancedMode()) {
    rig.dialogs.QueueAnswer(platform::IDYES);
    setup->AdvancedAction->trigger();
  }
  QTreeWidgetItem* root = setup->tvAxis->topLevelItem(0);
  for (int i = 0; root != nullptr && i < root->childCount(); ++i)
    if (root->child(i)->text(0).toStdString() == axis) setup->tvAxis->setCurrentItem(root->child(i));
  TAxisSetupForm* form = setup->GetAxisForm();
  return form->GetAxis() != nullptr && axis == form->GetAxis()->GetName() ? form : nullptr;
}

// The one controller page the axis setup window shows, or null.
template <typename Page>
Page* HostedPage(TAxisSetupForm* form) {
  Page* shown = nullptr;
  for (QWidget* page : Child<QGroupBox>(form, "panelMotorSetup")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (page->isHidden() || dynamic_cast<TMotorSetupForm*>(page) == nullptr) continue;
    if (shown != nullptr) return nullptr;
    shown = dynamic_cast<Page*>(page);
  }
  return shown;
}

class AxisSetupWindow : public ::testing::Test {
 protected:
  AxisSetupWindow() { SetupWindowFactory::Register(); }
  ~AxisSetupWindow() override { SecondaryWindows::SetSetupFactory(nullptr); }
};

// Opening an axis's setup from the main window shows that axis's controller page, attached to it.
TEST_F(AxisSetupWindow, ShowsTheControllerPageOfTheAxisOpened) {
  Rig rig;
  rig.StartQsd(1);
  rig.WriteConfiguration(2, QsdAxis(0, "X", 1) + ServoAxis(1, "S", 2));
  TTManipulatorForm main;
  main.Show();
  Manipulator* m = main.GetManipulator();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllAnswering(m); }));
  auto* setup = dynamic_cast<TManipulatorSetupForm*>(main.GetSetupForm());
  ASSERT_NE(setup, nullptr);
  main.SetupAction->trigger();

  TAxisSetupForm* form = ShowAxisSetup(rig, setup, "X");
  ASSERT_NE(form, nullptr);
  auto* qsd = HostedPage<TQSDSetupForm>(form);
  ASSERT_NE(qsd, nullptr);
  EXPECT_TRUE(qsd->IsAttachedTo(m->GetAxis(0)->GetMotorDriver(), m->GetAxis(0)));
  EXPECT_EQ(qsd->cboxPortNo->currentText(), "COM7");
  EXPECT_EQ(qsd->ieMotorAddress->GetValue(), 1);
  EXPECT_TRUE(Child<QLabel>(form, "labNoMotorPage")->isHidden());
  for (QTabWidget* tabs : {Child<QTabWidget>(form, "pcSetup"), Child<QTabWidget>(form, "pcHide")})
    if (tabs->indexOf(Child<QWidget>(form, "tsMotor")) >= 0) tabs->setCurrentWidget(Child<QWidget>(form, "tsMotor"));
  const bool whole = WaitFor([&] { return qsd->visibleRegion().boundingRect().size() == qsd->size(); });
  SavePicture(setup, "axis_setup_qsd_page");
  ASSERT_TRUE(whole) << qsd->visibleRegion().boundingRect().width() << "x" << qsd->visibleRegion().boundingRect().height()
                     << " of the page seen in a window of " << setup->width() << "x" << setup->height();
  // A Set on the hosted page reaches the axis's controller.
  Type(qsd->ieNormalCurrent, "1.2");
  qsd->btnNormalCurrent->click();
  EXPECT_EQ(LastText(rig), kSetDone);
  EXPECT_EQ(rig.qsd->State(1).normalCurrent, 6);  // 0.2 A units

  form = ShowAxisSetup(rig, setup, "S");
  ASSERT_NE(form, nullptr);
  auto* servo = HostedPage<TServoSetupForm>(form);
  ASSERT_NE(servo, nullptr);
  EXPECT_TRUE(servo->IsAttachedTo(m->GetAxis(1)->GetMotorDriver(), m->GetAxis(1)));
  EXPECT_TRUE(servo->rBtnPLC_FX->isChecked());
  EXPECT_TRUE(qsd->isHidden());
}

// While a stop is owed to an axis's controller (it went silent with the axis moving and heard no
// stop), nothing in the setup window changes which controller the axis talks to: leaving the
// address or group field, another port or network address, the address and group Set buttons and
// another driver type are refused with the moving axis's text and the owed stop named, the page
// shows what is in use again, and the stop is the first thing the controller hears when it
// answers. Once it has confirmed, the address changes as before.
TEST_F(AxisSetupWindow, NothingChangesWhichControllerAnAxisTalksToWhileAStopIsOwedToIt) {
  Rig rig;
  rig.StartQsd(3);
  std::filesystem::create_symlink("/dev/null", rig.dir.PathOf("COM8"));  // a second port to choose
  rig.WriteConfiguration(2, QsdAxis(0, "X", 1) + QsdAxis(1, "Y", 2));
  TTManipulatorForm main;
  main.Show();
  Manipulator* m = main.GetManipulator();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllAnswering(m); }));
  Axis* y = m->GetAxis(1);
  MotorDriver* driver = y->GetMotorDriver();
  auto* setup = dynamic_cast<TManipulatorSetupForm*>(main.GetSetupForm());
  ASSERT_NE(setup, nullptr);
  main.SetupAction->trigger();
  TAxisSetupForm* form = ShowAxisSetup(rig, setup, "Y");
  ASSERT_NE(form, nullptr);
  auto* page = HostedPage<TQSDSetupForm>(form);
  ASSERT_NE(page, nullptr);

  // Y on a long way; its controller goes silent and hears none of the stop.
  y->SetTargetPosition(90.0);
  ASSERT_TRUE(m->StartAxis(y));
  ASSERT_TRUE(WaitFor([&] { return rig.qsd->State(2).moving && y->IsMoving(); }));
  rig.qsd->SetSilent(2, true);
  m->StopAll(false);
  bool plain = false;
  ASSERT_TRUE(WaitFor([&] { return driver->IsStopOwed(&plain); }));
  ASSERT_TRUE(rig.qsd->State(2).moving);

  const std::string owed =
      "\nA stop is still owed to the controller of axis Y (address 2 in group 1 on COM7): it goes out again as soon "
      "as that controller answers. If it stays silent, restore its power or its cable, or end the program: the end "
      "names axis Y as one that did not confirm it stopped.";
  const std::string address = std::string("Axis in motion. You can't change the device address") + owed;
  const std::string group = std::string("I'm in motion. You can't change the logical device group") + owed;
  auto* types = Child<QComboBox>(form, "cBoxMotorDriver");
  const struct Change {
    const char* name;
    std::function<void()> make;
    std::string refusal;
    std::function<bool()> shownAsInUse;
  } changes[] = {
      {"the address field left", [&] { Type(page->ieMotorAddress, "3"); }, address,
       [&] { return page->ieMotorAddress->text() == "2"; }},
      {"the group field left", [&] { Type(page->ieMotorGroup, "4"); }, group,
       [&] { return page->ieMotorGroup->text() == "1"; }},
      {"another port",
       [&] {
         page->cboxPortNo->setCurrentIndex(page->cboxPortNo->findText("COM8"));
         page->cboxPortNoClick();
       },
       address, [&] { return page->cboxPortNo->currentText() == "COM7"; }},
      {"another network address",
       [&] {
         page->IP1->SetValue(10);
         page->btnSetIPAddressClick();
       },
       address, [&] { return page->IP1->GetValue() == 0; }},
      {"the address Set", [&] { page->btnSetMotorAddressClick(); }, address, [] { return true; }},
      {"the group Set", [&] { page->btnSetMotorGroupClick(); }, group, [] { return true; }},
      {"another driver type",
       [&] {
         types->setCurrentIndex(1);
         emit types->activated(1);
       },
       std::string("Axis in motion. You can't change the motor driver type") + owed,
       [&] { return types->currentIndex() == 0; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    rig.dialogs.Clear();
    c.make();
    std::vector<std::string> boxes;
    for (const auto& shown : rig.dialogs.Shown()) boxes.push_back(shown.text);
    EXPECT_EQ(boxes, std::vector<std::string>{c.refusal});
    EXPECT_TRUE(c.shownAsInUse());
    EXPECT_EQ(y->GetMotorDriver(), driver);
    EXPECT_EQ(driver->GetAddress(), 2);
    EXPECT_EQ(driver->GetGroup(), 1);
    EXPECT_EQ(driver->GetCOM(), kCom);
    EXPECT_EQ(driver->GetIPAddress(), "0.0.0.0");
    EXPECT_TRUE(driver->IsStopOwed(&plain));
  }
  for (int address : {1, 2, 3}) EXPECT_EQ(rig.qsd->State(address).address, address);
  EXPECT_TRUE(rig.qsd->State(3).heard.empty()) << "the controller at the address typed was spoken to";

  // The controller answers again: the stop is the first thing it hears, and it stands. (Whatever
  // was sent before the stop became owed has reached the line once two stops missed it.)
  ASSERT_TRUE(WaitFor([&] {
    const auto missed = rig.qsd->State(2).missed;
    return missed.size() >= 2 && missed.back() == 'H' && missed[missed.size() - 2] == 'H';
  }));
  rig.qsd->With(2, [](qsdsim::QsdController& c) { c.State().heard.clear(); });
  rig.qsd->SetSilent(2, false);
  ASSERT_TRUE(WaitFor([&] { return !rig.qsd->State(2).moving && !driver->IsStopOwed(&plain); }));
  const auto heard = rig.qsd->State(2).heard;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), 'H');
  // Confirmed: the address field addresses another controller as before.
  ASSERT_TRUE(WaitFor([&] { return !controller_change::InMotion(*y); }));
  rig.dialogs.Clear();
  Type(page->ieMotorAddress, "3");
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  EXPECT_EQ(driver->GetAddress(), 3);
  EXPECT_TRUE(WaitFor([&] { return Answering(y) && !rig.qsd->State(3).heard.empty(); }));
}

// A host that loads the configuration on its own thread gets drivers without pages (pages are
// windows); the axis setup window makes the page when it shows the axis.
TEST_F(AxisSetupWindow, ADriverLoadedOnAHostsThreadGetsItsPageWhenShown) {
  Rig rig;
  rig.StartQsd(1);
  rig.WriteConfiguration(1, QsdAxis(0, "X", 1));
  ObjectInterfaceWindowAdapter::Register();
  WrapperManipulator wrapper;
  std::string path = rig.configPath;
  std::future<int32_t> loaded = std::async(std::launch::async, [&] { return wrapper.LoadConfiguration(path.data()); });
  ASSERT_TRUE(WaitFor([&] { return loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  ASSERT_EQ(loaded.get(), 1);
  Axis* x = wrapper.GetManipulator()->GetAxis(0);
  ASSERT_TRUE(WaitFor([&] { return Answering(x); }));
  EXPECT_EQ(x->GetMotorDriver()->GetSetupForm(), nullptr);

  auto* setup = dynamic_cast<TManipulatorSetupForm*>(static_cast<platform::VclForm*>(wrapper.GetSetupForm()));
  ASSERT_NE(setup, nullptr);
  setup->Show();
  TAxisSetupForm* form = ShowAxisSetup(rig, setup, "X");
  ASSERT_NE(form, nullptr);
  auto* page = HostedPage<TQSDSetupForm>(form);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(x->GetMotorDriver()->GetSetupForm(), page);
  EXPECT_TRUE(page->IsAttachedTo(x->GetMotorDriver(), x));
  EXPECT_EQ(page->ieMotorAddress->GetValue(), 1);
}

}  // namespace
}  // namespace calib_test
