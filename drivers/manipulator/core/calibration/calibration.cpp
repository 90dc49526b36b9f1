#include "drivers/manipulator/core/calibration/calibration.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/calibration/calibration_qsd.h"
#include "drivers/manipulator/core/calibration/calibration_servo.h"
#include "drivers/manipulator/core/calibration/calibration_texts.h"
#include "platform/clock.h"

namespace {

std::mutex g_factoryMutex;
Calibration::WizardFactory& TheFactory() {
  static Calibration::WizardFactory factory;
  return factory;
}

// Servo amplifier codes under which an axis in error may still be calibrated.
bool Calibratable(int servoStatus) { return ServoStatus::IsTolerable(servoStatus); }

// A re-initialisation of the axis's controller is asked for (after a load), due (after a reset or
// a lost line) or under way: the poll takes the request as it begins to send the settings, and the
// axis is out of sync until it has sent them all.
bool SettingsDue(Axis* axis) {
  return axis->IsReinitialisationRequested() || axis->IsReinitialisationNeeded() || !axis->IsDriverInSync();
}

// The settings that were due are out, and the poll has seen the controller answer.
bool SettingsOut(Axis* axis) {
  return !SettingsDue(axis) && axis->IsDriverInSync() && axis->GetState() != Axis::kNoCommunication;
}

// The poll is about to send settings that are due: it has not read the controller yet, or has read
// one that takes them.
bool SettingsOnTheirWay(Axis* axis) {
  if (!axis->IsRunning() || !SettingsDue(axis)) return false;
  return axis->GetStatusReadCount() == 0 || !DriverStatus::IsOutOfService(axis->GetDriverStatus());
}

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

bool Calibration::Admits(Axis* axis) {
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
    return false;
  }
  if (axis->GetZalarMove()) {
    CalibrationTexts::Show("Auto-calibration can not be executed for the axis with activated \"Zalar Move\"",
                           caption, platform::MB_ICONERROR);
    return false;
  }
  if (!axis->IsBranchIdle()) {
    CalibrationTexts::Show("I can't start motion of axis until movement in the branch will not be complete",
                           caption, platform::MB_ICONERROR);
    return false;
  }
  return true;
}

void Calibration::Start(int request) {
  mode_ = 0;
  Axis* axis = axis_.load();
  // The poll sends a loaded axis's settings (switch distance, counter) a moment after the load:
  // a run started before would have them overwritten under it. The wizard waits on its own.
  const bool deferred = request != kDock && axis != nullptr && axis->GetMotorDriver() != nullptr &&
                        SettingsOnTheirWay(axis);
  if (!deferred && !Admits(axis)) return;
  DockCalibrationWizard* wizard = GetDockWizard();
  if (GetStatus() != 0 || (wizard != nullptr && wizard->IsRunning())) EndRun();
  {
    std::lock_guard<std::mutex> lock(phaseMutex_);
    cancelWait_ = false;
    awaitingSettings_ = deferred;
    stopSinceRequest_ = Axis::LatestStop();  // after the end of a run under way, which stops its axis
  }
  if (deferred) axis->SetCalibrationInProgress(true);  // the run is under way, its first step a wait
  Select(request);
}

void Calibration::EndRun() {
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(phaseMutex_);
    cancelWait_ = true;
    waiting = awaitingSettings_;
  }
  if (!waiting) {
    if (AutoCalibration* current = current_.load()) current->Abort();
  }
  StopAndWait();
}

Calibration::Settings Calibration::AwaitSettings(Axis* axis) {
  const uint32_t start = platform::TickCount();
  const unsigned readsAtStart = axis->GetStatusReadCount();
  for (;;) {
    // A poll stopped meanwhile is being reloaded or taken down, which ends this run too, as does a
    // stop of the axis.
    if (cancelWait_.load() || !axis->IsRunning()) return Settings::kCancelled;
    if (axis->StoppedSince(stopSinceRequest_.load())) return Settings::kStopped;
    if (SettingsOut(axis)) return Settings::kOut;
    // The first read counted may have begun before the wait.
    if (axis->GetStatusReadCount() - readsAtStart >= 2 && DriverStatus::IsOutOfService(axis->GetDriverStatus()))
      return Settings::kOut;
    if (platform::TickCount() - start >= Axis::kSyncWaitMs) return Settings::kNotSent;
    platform::SleepMs(10);
  }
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
  bool deferred = false;
  {
    std::lock_guard<std::mutex> lock(phaseMutex_);
    deferred = awaitingSettings_;
  }
  Axis* axis = axis_.load();
  if (deferred) {
    Settings settings = AwaitSettings(axis);
    {
      std::lock_guard<std::mutex> lock(phaseMutex_);
      awaitingSettings_ = false;
      if (cancelWait_.load()) settings = Settings::kCancelled;
    }
    if (settings == Settings::kNotSent) {
      CalibrationTexts::Show(kSettingsNotSent, CalibrationTexts::kAxisCaption + AnsiString(axis->GetName()),
                             platform::MB_ICONERROR);
    }
    // A stop ends the run as failed, as it does once the run has begun moving.
    if (settings == Settings::kStopped) {
      if (AutoCalibration* current = current_.load()) current->ReportStopped(axis);
    }
    if (settings != Settings::kOut || !Admits(axis)) {
      axis->SetCalibrationInProgress(false);
      return;
    }
  }
  // Every start of the run, from its first on, goes out only while no stop has come since the
  // request; a stop numbered meanwhile is one the run sees as a failure (AutoCalibration::BeginRun).
  if (AutoCalibration* current = current_.load()) {
    current->AskedAt(stopSinceRequest_.load());
    current->Run(mode_.load());
  }
  if (deferred) axis->SetCalibrationInProgress(false);  // also where a strategy ran nothing
}

void Calibration::StopAndWait() {
  Zelmar::Thread::Stop();
  WaitFor(1);
}

void Calibration::AbortAndWait() {
  if (GetStatus() != 0)
    EndRun();
  else
    StopAndWait();
}
