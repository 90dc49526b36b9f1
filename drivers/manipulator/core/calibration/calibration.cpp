#include "drivers/manipulator/core/calibration/calibration.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/calibration/calibration_qsd.h"
#include "drivers/manipulator/core/calibration/calibration_servo.h"
#include "drivers/manipulator/core/calibration/calibration_texts.h"

namespace {

std::mutex g_factoryMutex;
Calibration::WizardFactory& TheFactory() {
  static Calibration::WizardFactory factory;
  return factory;
}

// Servo amplifier codes under which an axis in error may still be calibrated.
bool Calibratable(int servoStatus) { return ServoStatus::IsTolerable(servoStatus); }

}  // namespace

Calibration::Calibration()
    : Zelmar::Thread(nullptr),
      qsd_(std::make_unique<CalibrationQSD>()),
      servoQ_(std::make_unique<CalibrationServoQ>()),
      servoFX_(std::make_unique<CalibrationServoFX>()) {
  SetName("Calibration");
}

Calibration::~Calibration() { AbortAndWait(); }

void Calibration::SetDockWizardFactory(WizardFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  TheFactory() = std::move(factory);
}

void Calibration::SetAxis(Axis* axis) {
  axis_ = axis;
  qsd_->SetAxis(axis);
  servoQ_->SetAxis(axis);
  servoFX_->SetAxis(axis);
  std::lock_guard<std::mutex> lock(wizardMutex_);
  if (wizard_) wizard_->SetAxis(axis);
}

DockCalibrationWizard* Calibration::GetDockWizard() {
  std::lock_guard<std::mutex> lock(wizardMutex_);
  return wizard_.get();
}

void Calibration::Start(int request) {
  mode_ = 0;
  Axis* axis = axis_.load();
  MotorDriver* driver = axis != nullptr ? axis->GetMotorDriver() : nullptr;
  const AnsiString caption = CalibrationTexts::kAxisCaption + AnsiString(axis != nullptr ? axis->GetName() : "");
  bool refused = driver == nullptr;
  if (!refused) {
    const int state = axis->GetState();
    refused = (state == Axis::kError && !Calibratable(driver->ReadServoStatus())) || state == Axis::kNoCommunication;
  }
  if (refused) {
    CalibrationTexts::Show("Auto-calibration can not be executed because the errors on the axis", caption,
                           platform::MB_ICONERROR);
    return;
  }
  if (axis->GetZalarMove()) {
    CalibrationTexts::Show("Auto-calibration can not be executed for the axis with activated \"Zalar Move\"",
                           caption, platform::MB_ICONERROR);
    return;
  }
  if (!axis->IsBranchIdle()) {
    CalibrationTexts::Show("I can't start motion of axis until movement in the branch will not be complete",
                           caption, platform::MB_ICONERROR);
    return;
  }
  DockCalibrationWizard* wizard = GetDockWizard();
  if (GetStatus() != 0 || (wizard != nullptr && wizard->IsRunning())) {
    if (AutoCalibration* current = current_.load()) current->Abort();
    StopAndWait();
  }
  Select(request);
}

void Calibration::Select(int request) {
  switch (request) {
    case kStepperStandard: current_ = qsd_.get(); mode_ = 1; break;
    case kServoFXStandard: current_ = servoFX_.get(); mode_ = 1; break;
    case kServoQStandard: current_ = servoQ_.get(); mode_ = 1; break;
    case kStepperBase: current_ = qsd_.get(); mode_ = 2; break;
    case kServoQBase: current_ = servoQ_.get(); mode_ = 2; break;
    case kServoFXBase: current_ = servoFX_.get(); mode_ = 2; break;
    case kDock:
      current_ = nullptr;
      mode_ = 3;
      StartDockWizard();
      break;
    default:
      mode_ = 0;  // the strategy of the previous request stays
      break;
  }
  Zelmar::Thread::Start();
}

void Calibration::StartDockWizard() {
  {
    std::lock_guard<std::mutex> lock(wizardMutex_);
    if (!wizard_) {
      WizardFactory factory;
      {
        std::lock_guard<std::mutex> hold(g_factoryMutex);
        factory = TheFactory();
      }
      if (factory) wizard_ = factory();
      if (wizard_) wizard_->SetAxis(axis_.load());
    }
  }
  DockCalibrationWizard* wizard = GetDockWizard();
  if (wizard == nullptr) {
    Axis* axis = axis_.load();
    CalibrationTexts::Show(kDockNotAvailable,
                           CalibrationTexts::kAxisCaption + AnsiString(axis != nullptr ? axis->GetName() : ""),
                           platform::MB_ICONERROR);
    return;
  }
  wizard->StartCalibration();
}

void Calibration::Poll() {
  Zelmar::Thread::Stop();  // one pass per request
  if (AutoCalibration* current = current_.load()) current->Run(mode_.load());
}

void Calibration::StopAndWait() {
  Zelmar::Thread::Stop();
  WaitFor(1);
}

void Calibration::AbortAndWait() {
  if (GetStatus() != 0) {
    if (AutoCalibration* current = current_.load()) current->Abort();
  }
  StopAndWait();
}
