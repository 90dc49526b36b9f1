#include "drivers/manipulator/core/calibration/calibration.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/calibration/calibration_qsd.h"
#include "platform/dialog_service.h"

Calibration::Calibration() : Zelmar::Thread(nullptr), qsd_(std::make_unique<CalibrationQSD>()) {}

Calibration::~Calibration() { StopAndWait(); }

void Calibration::SetAxis(Axis* axis) {
  axis_ = axis;
  qsd_->SetAxis(axis);
}

void Calibration::Start(int request) {
  mode_ = 0;
  Axis* axis = axis_.load();
  MotorDriver* driver = axis != nullptr ? axis->GetMotorDriver() : nullptr;
  const AnsiString caption = "Calibration: Axis " + AnsiString(axis != nullptr ? axis->GetName() : "");
  bool refused = driver == nullptr;
  if (!refused) {
    const int state = axis->GetState();
    const int servo = state == Axis::kError ? driver->ReadServoStatus() : 0;
    refused = (state == Axis::kError && servo != 144 && servo != 153 && servo != 152) ||
              state == Axis::kNoCommunication;
  }
  if (refused) {
    platform::MessageBox(nullptr, "Auto-calibration can not be executed because the errors on the axis", caption,
                         platform::MB_ICONERROR);
    return;
  }
  if (axis->GetZalarMove()) {
    platform::MessageBox(nullptr, "Auto-calibration can not be executed for the axis with activated \"Zalar Move\"",
                         caption, platform::MB_ICONERROR);
    return;
  }
  if (!axis->IsBranchIdle()) {
    platform::MessageBox(nullptr, "I can't start motion of axis until movement in the branch will not be complete",
                         caption, platform::MB_ICONERROR);
    return;
  }
  if (GetStatus() != 0) {
    if (AutoCalibration* current = current_.load()) current->Abort();
    StopAndWait();
  }
  Select(request);
}

void Calibration::Select(int request) {
  switch (request) {
    case 1:
      current_ = qsd_.get();
      mode_ = 1;
      break;
    case 4:
      current_ = qsd_.get();
      mode_ = 2;
      break;
    default:
      // Servo strategies and the docking wizard are not part of this runner: nothing runs.
      current_ = nullptr;
      mode_ = 0;
      return;
  }
  Zelmar::Thread::Start();
}

void Calibration::Poll() {
  Zelmar::Thread::Stop();  // one pass per request
  if (AutoCalibration* current = current_.load()) current->Run(mode_.load());
}

void Calibration::StopAndWait() {
  Zelmar::Thread::Stop();
  WaitFor(1);
}
