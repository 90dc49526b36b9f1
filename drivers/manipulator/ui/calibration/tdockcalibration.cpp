/*
 * Runs the sample-transfer wizard on the GUI thread. The buttons change step_, ShowStep carries
 * out what the new step needs (a base calibration, a move or a text), and TimerTimer follows the
 * axis, steps on when the base calibration ends and decides which buttons show. Work on the axis
 * is done under a use from HoldUse with Usable asked inside it, and that use is dropped before a
 * wait or a message so that Detach is not held up. Failures meet in abortRequest_: whoever sets it
 * leaves the stopping, closing and reporting to the end of ShowStep. SetAxis has to come before
 * StartCalibration.
 */
#include "drivers/manipulator/ui/calibration/tdockcalibration.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <optional>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/form_font.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

using namespace dock_wizard;

namespace {

// On the done step OK moves to x = 339, the place of the Next button.
constexpr int kOkLeft = 152, kOkLeftDone = 339, kButtonsTop = 236;

// Servo amplifier codes under which an axis in error may still be calibrated.
bool Calibratable(int servoStatus) { return ServoStatus::IsTolerable(servoStatus); }

// Bounded waits of the GUI thread keep serving its events.
void WaitUpTo(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  platform::WaitServingEvents(done, limit);
}

}  // namespace

TDockCalibration::TDockCalibration(QWidget* owner) : VclForm(owner) {
  setWindowFlags(Qt::Dialog);
  setFixedSize(422, 264);
  setFont(FormFont());
  SetCaption("Calibration axis");
  // Filled before the first SetMemo, which reads texts_. Each wizard has its own copy because
  // TimerTimer rewrites the reference text with the distance of its axis.
  for (int k = 0; k < kTextCount; ++k) texts_[size_t(k)] = StepText(k);

  labName = new QLabel("Sample calibration", this);
  labName->setGeometry(8, 8, 408, 22);
  labName->setAlignment(Qt::AlignCenter);
  labName->setStyleSheet("color: blue; font-weight: bold; font-size: 14pt;");
  memTxt = new QTextEdit(this);
  memTxt->setGeometry(8, 36, 408, 159);
  memTxt->setReadOnly(true);
  memTxt->setFrameShape(QFrame::NoFrame);
  // A text that took the focus from btnOK would count as leaving the button and stop a moving axis
  // through btnOKExit.
  memTxt->setFocusPolicy(Qt::NoFocus);
  memTxt->setStyleSheet("QTextEdit { color: red; font-weight: bold; font-size: 14pt; background: transparent; }");
  rbDockSample = new QRadioButton("Put sample", this);
  rbDockSample->setGeometry(8, 205, 100, 17);
  rbReceiveSample = new QRadioButton("Get sample", this);
  rbReceiveSample->setGeometry(325, 209, 95, 17);
  btnExit = new QPushButton("Close", this);
  btnExit->setGeometry(8, kButtonsTop, 78, 25);
  btnOK = new QPushButton("OK", this);
  btnOK->setGeometry(kOkLeft, kButtonsTop, 75, 25);
  btnOK->hide();
  btnBack = new QPushButton("Back", this);
  btnBack->setGeometry(256, kButtonsTop, 77, 25);
  btnNext = new QPushButton("Next", this);
  btnNext->setGeometry(339, kButtonsTop, 77, 25);
  SetMemo(kTextChoose);

  Timer = new QTimer(this);
  Timer->setInterval(100);
  QObject::connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  QObject::connect(rbDockSample, &QRadioButton::clicked, this, [this] { rbDockSampleClick(); });
  QObject::connect(rbReceiveSample, &QRadioButton::clicked, this, [this] { rbReceiveSampleClick(); });
  QObject::connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  QObject::connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  QObject::connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
  QObject::connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  btnOK->installEventFilter(this);
}

TDockCalibration::~TDockCalibration() { StartTimer(false); }

void TDockCalibration::SetAxis(Axis* axis) {
  axis_ = axis;
  if (axis_ != nullptr) SetCaption(std::string("Calibration axis - ") + axis_->GetName());
}

// The index is not checked, so callers drop the negative answers of ArrivalText, MovingText and
// TaughtText first. Alignment belongs to the paragraph and not to the widget, hence it is set
// again after each new text.
void TDockCalibration::SetMemo(int text) {
  memTxt->setPlainText(QString::fromStdString(texts_[size_t(text)]));
  memTxt->setAlignment(Qt::AlignCenter);
}

// running_ mirrors the timer for readers on other threads, as a QTimer may only be started and
// stopped on its own thread.
void TDockCalibration::StartTimer(bool on) {
  running_ = on;
  if (on)
    Timer->start();
  else
    Timer->stop();
}

// Leaves without showing anything when there is no usable axis or no motor driver. The mode is
// read once, so it stays fixed for the whole run. ShowStep may come before Show because the first
// step does not touch the axis: showEvent still finds the user's velocity to save.
void TDockCalibration::StartCalibration() {
  {
    const auto use = HoldUse();
    if (!Usable() || axis_->GetMotorDriver() == nullptr) return;
    configuration_ = axis_->GetUserConfigCalib();
  }
  positionConfirmed_ = false;
  step_ = kChooseKind;
  previousState_ = 0;
  stopSince_ = Axis::LatestStop();
  StartTimer(true);
  labName->setText(configuration_ ? "Configuration Pellarack sample transfer" : "Pellarack sample transfer");
  calibrationStarted_ = false;
  ShowStep();
  Show();
}

void TDockCalibration::showEvent(QShowEvent* e) {
  VclForm::showEvent(e);
  const auto use = HoldUse();
  // Spontaneous shows come from the window system, such as a restore after minimizing. Saving then
  // could replace the user's velocity with the calibration velocity that MoveTo has set.
  if (e->spontaneous() || !Usable()) return;
  savedVelocity_ = axis_->GetVelocity();
  savedUserConfig_ = axis_->GetUserConfigCalib();
}

// The timer stops first, so no further pass follows a wizard that is closing. The axis gets back
// the velocity and configuration flag that showEvent saved; a detached axis is left as it is.
void TDockCalibration::DoClose(platform::TCloseAction& action) {
  StartTimer(false);
  if (const auto use = HoldUse(); Usable()) {
    if (axis_->IsInMotion()) axis_->Stop(false);
    axis_->SetVelocity(savedVelocity_);
    axis_->SetUserConfigCalib(savedUserConfig_);
  }
  calibrationStarted_ = false;
  VclForm::DoClose(action);
}

double TDockCalibration::TaughtPosition(bool lock) const {
  return lock ? axis_->GetPositionGet(kind_) : axis_->GetPositionPut(kind_);
}

// A taught position goes into the configuration file at once: it is what operation mode drives to
// after the next start.
void TDockCalibration::Teach(bool lock, double position) {
  if (lock)
    axis_->SetPositionGet(position, kind_);
  else
    axis_->SetPositionPut(position, kind_);
}

// Reads through axis_ without a check, so the caller must hold a use and have found the axis
// usable. The same goes for AtTarget and Teach.
double TDockCalibration::Target() const { return TaughtPosition(TargetIsLock(kind_, step_)); }

// Carries out the entry into step_, so calling it again repeats the action: stepping back to the
// reference point starts the base calibration anew. busy_ is set throughout because the waits and
// message boxes in here serve events, and a timer tick among them would otherwise run TimerTimer
// in the middle of the step.
void TDockCalibration::ShowStep() {
  const QScopedValueRollback<bool> busy(busy_, true);
  if (step_ == kChooseKind) SetMemo(kTextChoose);
  if (step_ == kReferencePoint) {
    if (FindReferencePoint() != 0)
      abortRequest_ = true;
    else
      SetMemo(configuration_ ? kTextConfigureReference : kTextReference);
  }
  if (step_ == kDone) {
    SetMemo(kTextDone);
    btnOK->move(kOkLeftDone, kButtonsTop);
  } else {
    btnOK->move(kOkLeft, kButtonsTop);
  }
  if ((step_ == kFirstPosition || step_ == kSecondPosition) && kind_ != kNoKind && Usable()) {
    if (configuration_) {
      SetMemo(ConfigureText(kind_, step_));
    } else {
      // The target is copied out under a short use that ends before MoveTo, which takes its own
      // use and then waits without one.
      std::optional<double> target;
      if (const auto use = HoldUse(); Usable()) target = Target();
      if (target) MoveTo(*target);
    }
  }
  // Past the first step the chosen kind is locked and the other one hidden, since kind_ selects
  // the taught positions and must not change midway. Back at the first step both can be chosen
  // again.
  if (step_ > kChooseKind) {
    if (kind_ == kPutSample) {
      rbDockSample->setEnabled(false);
      rbReceiveSample->hide();
    } else if (kind_ == kGetSample) {
      rbDockSample->hide();
      rbReceiveSample->setEnabled(false);
    }
  } else {
    for (QRadioButton* b : {rbDockSample, rbReceiveSample}) {
      b->show();
      b->setEnabled(true);
    }
  }
  // The timer and the flag are cleared before Close and the message box, so events served by the
  // message cannot start another pass or a second abort. The use covers just the stop, as DoClose
  // takes one of its own.
  if (abortRequest_) {
    StartTimer(false);
    abortRequest_ = false;
    if (const auto use = HoldUse(); Usable()) axis_->Stop(false);
    SetMemo(kTextAborted);
    Close();
    platform::MessageBox(nullptr, texts_[kTextAborted],
                         std::string("Calibration axis ") + (axis_ != nullptr ? axis_->GetName() : ""),
                         platform::MB_ICONERROR);
  }
}

// The tolerance is 0.1 either side in the unit of the position: with a target of 12.0, a position
// of 12.05 counts as arrived and 12.2 does not.
bool TDockCalibration::AtTarget() const { return std::fabs(axis_->GetPosition(true) - Target()) < 0.1; }

// Switches the axis to the base calibration type, starts the run if the branch is idle, waits up
// to a second for it to get under way, then puts the dock type and the configuration flag back. A
// refusal because of the axis state returns before anything on the axis is changed. A busy branch
// also answers -1, but passes through the restoring at the end.
int TDockCalibration::FindReferencePoint() {
  const std::string caption = std::string("Calibration: Axis ") + (axis_ != nullptr ? axis_->GetName() : "");
  bool allowed = false;
  bool userConfig = false;
  bool idle = false;
  {
    const auto use = HoldUse();
    MotorDriver* driver = Usable() ? axis_->GetMotorDriver() : nullptr;
    allowed = driver != nullptr;
    if (allowed) {
      const int state = axis_->GetState();
      allowed =
          (state != Axis::kError || Calibratable(driver->ReadServoStatus())) && state != Axis::kNoCommunication;
    }
    if (allowed) {
      userConfig = axis_->GetUserConfigCalib();
      axis_->SetCalibrationType(kCalibrationBase);
      idle = axis_->IsBranchIdle();
      if (idle) axis_->StartAutoCalibration();
    }
  }
  if (!allowed) {
    platform::MessageBox(nullptr, "Auto-calibration can not be executed because the errors on the axis", caption,
                         platform::MB_ICONERROR);
    return -1;
  }
  int answer = -1;
  if (idle) {
    // The run marks the axis as calibrating once its thread is under way.
    WaitUpTo(std::chrono::milliseconds(1000), [this] {
      const auto use = HoldUse();
      return !Usable() || axis_->IsCalibrationInProgress();
    });
    // TimerTimer takes a started calibration that is not in progress as finished, so this is set
    // after the wait that gives the axis time to report it.
    calibrationStarted_ = true;
    answer = 0;
  } else {
    platform::MessageBox(nullptr, "I can't start motion of axis until movement in the branch will not be complete",
                         caption, platform::MB_ICONERROR);
  }
  if (const auto use = HoldUse(); Usable()) {
    axis_->SetUserConfigCalib(userConfig);
    axis_->SetCalibrationType(kCalibrationDock);
  }
  return answer;
}

// Target, velocity and single-move mode are set before the start. On a stop it just raises
// abortRequest_ and returns, and ShowStep, its caller, ends the wizard.
void TDockCalibration::MoveTo(double target) {
  {
    const auto use = HoldUse();
    if (!Usable()) return;
    axis_->SetTargetPosition(target);
    axis_->SetVelocity(axis_->GetVelocityCalibDrive());
    axis_->SetContinuousMove(false);
    // Checked again after the start: a stop during its set-up kept it from going out.
    if (!axis_->StoppedSince(stopSince_)) axis_->StartMove(false, true, MoveAsk(stopSince_));
    if (axis_->StoppedSince(stopSince_)) {
      abortRequest_ = true;
      return;
    }
  }
  // The move shows in the axis state at its next poll.
  WaitUpTo(std::chrono::milliseconds(500), [this] {
    const auto use = HoldUse();
    return !Usable() || axis_->IsInMotion();
  });
}

// One pass takes its readings under a first use, drops it while ShowStep may wait or show a
// message, then takes a second use to update text and buttons. When the base calibration ends
// well, for example, step_ becomes kFirstPosition and ShowStep starts the drive there in transfer
// mode, or shows the teaching text in configuration mode.
void TDockCalibration::TimerTimer() {
  if (busy_ || gate_.Detached()) return;
  int state = 0;
  bool stepped = false;
  bool finished = false;
  bool cutShort = false;
  {
    const auto use = HoldUse();
    if (Usable()) {
      texts_[kTextConfigureReference] = ReferenceText(axis_->GetDistanceFromRefPoint());
      state = axis_->GetState();
      // A stop of the wizard's own move before its target ends the wizard, however briefly the
      // move showed (a stop right after its start may never show as moving).
      cutShort = !configuration_ && (step_ == kFirstPosition || step_ == kSecondPosition) &&
                 axis_->StoppedSince(stopSince_) && !AtTarget();
      finished = calibrationStarted_ && !axis_->IsCalibrationInProgress();
      // Without its reference the axis must not drive to the transfer's positions.
      if (finished && !configuration_ && !axis_->IsCalibrated()) {
        abortRequest_ = true;
        step_ = kAborted;
      } else if (finished) {
        step_ = kFirstPosition;
      }
    }
  }
  if (finished) {
    calibrationStarted_ = false;
    ShowStep();
    // ShowStep may have aborted and closed the wizard, which clears running_.
    if (!running_) return;
    stepped = true;
  }
  if (Usable() && (cutShort || Aborts(state, previousState_))) {
    abortRequest_ = true;
    step_ = kAborted;
    ShowStep();
  }
  const auto use = HoldUse();
  // After a step that started a move, the move's state is the one a stop is measured against.
  previousState_ = stepped && Usable() ? axis_->GetState() : state;
  if (!running_ || !Usable()) return;
  const bool moving = axis_->IsInMotion();
  if (!configuration_ && (step_ == kFirstPosition || step_ == kSecondPosition) && !moving && AtTarget()) {
    const int arrival = ArrivalText(kind_, step_);
    if (arrival >= 0) SetMemo(arrival);
  }
  if (moving) {
    // In configuration mode the user moves the axis at the position steps, so the teaching text
    // stays there instead of a moving text.
    const int text = step_ == kReferencePoint || !configuration_ ? MovingText(kind_, step_) : -1;
    if (text >= 0) SetMemo(text);
  } else if (step_ == kReferencePoint && configuration_) {
    SetMemo(kTextConfigureReference);
  }
  ButtonInputs in;
  in.hasAxis = true;
  in.inMotion = moving;
  in.kindChosen = rbDockSample->isChecked() || rbReceiveSample->isChecked();
  in.configuration = configuration_;
  in.positionConfirmed = positionConfirmed_;
  in.step = step_;
  // isHidden tells each button's own setting, whereas isVisible would also be false whenever the
  // window itself is not shown.
  const Buttons b = ButtonsFor(in, {!btnBack->isHidden(), !btnNext->isHidden(), !btnOK->isHidden()});
  btnOK->setVisible(b.ok);
  btnBack->setVisible(b.back);
  btnNext->setVisible(b.next);
}

void TDockCalibration::btnNextClick() {
  stopSince_ = Axis::LatestStop();  // the user's step: moves from now on
  if (step_ < kLastStep) {
    ++step_;
    ShowStep();
  }
  // Cleared on arriving at the new step, so a confirmation given for the previous position does
  // not carry over.
  if (step_ == kSecondPosition || step_ == kDone) positionConfirmed_ = false;
}

void TDockCalibration::btnBackClick() {
  stopSince_ = Axis::LatestStop();
  if (step_ > kChooseKind) {
    --step_;
    ShowStep();
  }
  if (step_ == kReferencePoint || step_ == kFirstPosition) positionConfirmed_ = false;
}

// Teaches the position the axis has now, as the lock or unlock position that the step stands for.
// A negative TaughtText means the step has nothing to teach and OK is a plain confirmation; on the
// done step it also closes the wizard.
void TDockCalibration::btnOKClick() {
  if (const auto use = HoldUse(); Usable()) {
    const double position = axis_->GetPosition(true);
    const int taught = TaughtText(kind_, step_);
    if (taught >= 0) {
      Teach(TargetIsLock(kind_, step_), position);
      SetMemo(taught);
    }
  }
  positionConfirmed_ = true;
  if (step_ == kDone) Close();
}

void TDockCalibration::btnOKExit() {
  const auto use = HoldUse();
  if (Usable() && axis_->IsInMotion()) axis_->Stop(false);
}

bool TDockCalibration::eventFilter(QObject* watched, QEvent* event) {
  if (watched == btnOK && event->type() == QEvent::FocusOut) {
    // Only a focus that stays in the wizard counts: going to another window (the main window,
    // where the user moves the axis) is no exit of the button.
    QWidget* next = QApplication::focusWidget();
    if (next != nullptr && isAncestorOf(next)) btnOKExit();
  }
  // The event is passed on in either case, so the button still handles its loss of focus.
  return VclForm::eventFilter(watched, event);
}
