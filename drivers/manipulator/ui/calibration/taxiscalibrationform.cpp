/*
 * Builds one axis's calibration row and passes its clicks to the axis or to the axis's motor
 * driver. SetAxis binds the row; before that, and once the axis's life token has expired, the
 * handlers that need an axis return without acting. A timer copies the axis's state into the
 * controls. The typed position travels through calibrationPosition_, which dePositionAccess fills
 * and btnSetClick reads.
 */
#include "drivers/manipulator/ui/calibration/taxiscalibrationform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/form_font.h"
#include "drivers/manipulator/ui/controllers/wait_cursor.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

TAxisCalibrationForm::TAxisCalibrationForm(QWidget* parent) : VclForm(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  SetCaption("Axis Calibration");
  setFixedSize(362, 52);
  setFont(FormFont());
  gboxAxisName = new QGroupBox(this);
  gboxAxisName->setGeometry(0, 0, 362, 52);
  lbPosition = new QLabel("Calibration position:", gboxAxisName);
  lbPosition->setGeometry(9, 21, 100, 16);
  dePosition = new TZMDoubleEdit(gboxAxisName);
  dePosition->setGeometry(109, 18, 77, 21);
  dePosition->SetMask("0.000");
  dePosition->SetValue(0.0);
  lbUnit = new QLabel("[Unit]", gboxAxisName);
  lbUnit->setGeometry(188, 21, 33, 16);
  btnSet = new QPushButton("Set", gboxAxisName);
  btnSet->setGeometry(221, 7, 33, 25);
  btnAuto = new QPushButton("Auto", gboxAxisName);
  btnAuto->setGeometry(260, 7, 37, 25);
  btnClear = new QPushButton("Clear", gboxAxisName);
  btnClear->setGeometry(303, 7, 33, 25);
  cBoxUserConfigCalib = new QCheckBox("User configuration", gboxAxisName);
  cBoxUserConfigCalib->setGeometry(222, 33, 112, 17);

  dePosition->OnAccess = [this](QObject*) { dePositionAccess(); };
  // Listens to clicked, which Qt raises for the user's action and not for setChecked, so the
  // timer's refresh is not written back to the axis.
  QObject::connect(cBoxUserConfigCalib, &QCheckBox::clicked, this, [this] { cBoxUserConfigCalibClick(); });
  QObject::connect(btnAuto, &QPushButton::clicked, this, [this] { btnAutoClick(); });
  QObject::connect(btnSet, &QPushButton::clicked, this, [this] { btnSetClick(); });
  QObject::connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
  Timer = new QTimer(this);
  Timer->setInterval(300);
  QObject::connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  Timer->start();
}

void TAxisCalibrationForm::ApplyPositionRange() {
  dePosition->SetMinimum(axis_->GetMinPosition());
  // The upper limit is one unit below the axis's own: a range of 0 to 360 gives the box 0 to 359.
  dePosition->SetMaximum(axis_->GetMaxPosition() - 1);
}

void TAxisCalibrationForm::SetAxis(Axis* axis) {
  axis_ = axis;
  // Must change together with axis_. An empty weak_ptr counts as expired, so GetAxis gives null
  // for a row without an axis too.
  axisLife_ = axis != nullptr ? axis->LifeToken() : std::weak_ptr<const void>();
  if (axis_ == nullptr) return;
  gboxAxisName->setTitle(QString::fromUtf8(axis_->GetName()));
  AnsiString unit;
  axis_->GetPositionUnit(&unit);
  lbUnit->setText(QString::fromStdString("[" + unit + "]"));
  ApplyPositionRange();
  // Fills the controls at once instead of leaving them stale until the next tick.
  TimerTimer();
}

void TAxisCalibrationForm::showEvent(QShowEvent* e) {
  VclForm::showEvent(e);
  // Reads the range again when the program shows the row, as it may have changed since SetAxis.
  // Spontaneous events come from the window system, such as a restore, and are passed over.
  if (!e->spontaneous() && GetAxis() != nullptr) ApplyPositionRange();
}

void TAxisCalibrationForm::dePositionAccess() { calibrationPosition_ = dePosition->GetValue(); }

void TAxisCalibrationForm::cBoxUserConfigCalibClick() {
  if (Axis* axis = GetAxis()) axis->SetUserConfigCalib(cBoxUserConfigCalib->isChecked());
}

void TAxisCalibrationForm::btnAutoClick() {
  if (Axis* axis = GetAxis()) axis->StartAutoCalibration();
}

void TAxisCalibrationForm::TimerTimer() {
  Axis* axis = GetAxis();
  if (axis == nullptr) return;
  btnSet->setEnabled(!axis->IsCalibrationInProgress());
  cBoxUserConfigCalib->setChecked(axis->GetUserConfigCalib());
  cBoxUserConfigCalib->setEnabled(axis->GetFlagAllowConfigCalib());
}

void TAxisCalibrationForm::btnSetClick() {
  if (GetAxis() == nullptr) return;
  const std::string caption = std::string("Calibration: Axis ") + axis_->GetName();
  // The timer disables the button up to 300 ms late, so a click can still arrive after a
  // calibration began.
  if (axis_->IsCalibrationInProgress()) {
    platform::MessageBox(nullptr, kCalibrationRunning, caption, platform::MB_ICONERROR);
    return;
  }
  MotorDriver* driver = axis_->GetMotorDriver();
  if (driver == nullptr) return;
  bool failed = false;
  {
    // The inner block ends the wait cursor before a message box opens.
    WaitCursor hourglass;
    int steps = 0;
    // If the position can't be converted, nothing is written to the driver.
    if (axis_->ToSteps(calibrationPosition_, &steps) != MotorDriver::kDone) {
      failed = true;
    } else {
      int failures = 0;
      // Adding up the failures, rather than joining the calls with ||, makes all three writes run
      // even when an earlier one fails.
      failures += driver->SetMotorPosition(steps) != 0;
      failures += driver->SetEncoderPosition(steps) != 0;
      failures += driver->SetSteps(steps) != 0;
      // Three successful writes still count as failed if the driver reports that it was reset, and
      // the axis is then not marked calibrated.
      failed = failures > 0 || axis_->GetDriverStatus() == DriverStatus::kAfterReset;
    }
  }
  if (failed)
    platform::MessageBox(nullptr, kSetFailed, caption, platform::MB_ICONERROR);
  else
    axis_->SetCalibrated(true);
}

void TAxisCalibrationForm::btnClearClick() {
  if (GetAxis() == nullptr) return;
  if (MotorDriver* driver = axis_->GetMotorDriver()) {
    // Read before the driver is cleared, since clearing may change it. The calibration is given up
    // just for a locked or failed axis; in another state the button leaves it standing.
    const int state = axis_->GetState();
    if (state == Axis::kLocked || state == Axis::kError) axis_->SetCalibrated(false);
    driver->ClearError();
    driver->UnlockController();
  }
  // Done without a motor driver as well.
  axis_->ClearErrorOutsideRange();
}
