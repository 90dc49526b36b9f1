/*
 * Drives a servo axis onto its reference and records the result as calibrated. Each strategy's Run
 * marks the calibration in progress, saves and restores the axis velocity, and goes through
 * RunChosen to the user run or the standard run. Both of those call ReferenceDrive, which wraps
 * the strategy's DriveToReference: PrepareServo loads the servo parameters, the axis is started,
 * and its flags and state are polled until success, failure, abort or time-out. Results travel
 * back as 0, -1 or -2, and the runs turn them into the calibrated flag and a message box.
 */
#include "drivers/manipulator/core/calibration/calibration_servo.h"

#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/calibration/calibration_texts.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kPollMs = 10;
constexpr uint32_t kFXSettleMs = 1500;
constexpr uint32_t kQSettleMs = 5000;
constexpr uint32_t kQEndSettleMs = 3000;
// Passes with the failed flag set that the Q loop tolerates. The count is not reset when the flag
// drops, and the 301st such pass ends the wait, after at least 3 s of 10 ms polls.
constexpr int kQFailedFlagPasses = 300;
// In axis units, as it is compared with GetPosition.
constexpr double kArrived = 0.1;

// Servo flags of the driver: 1 reference reached, 2 calibration failed.
constexpr int kReferenceReached = 1;
// Tested as a bit with &, after the reference bit, so a read of 3 counts as reached.
constexpr int kCalibrationFailed = 2;

// Unsigned subtraction keeps the elapsed time right when the tick counter wraps: start 4294967000
// and now 704 give 1000 ms, which is not yet over a limit of 1 s.
bool TimedOut(uint32_t start, int seconds) {
  return platform::TickCount() - start > static_cast<uint32_t>(seconds) * 1000u;  // wrap-safe
}

// Drops the fraction toward zero, 12.9 to 12 and -12.9 to -12. NaN, infinity and values outside
// int give 0, because casting them would be undefined. Both bounds are exclusive, so -2147483648
// still passes and 2147483648 does not.
int Truncated(double steps) {
  const double t = std::trunc(steps);
  return std::isfinite(t) && t > -2147483649.0 && t < 2147483648.0 ? static_cast<int>(t) : 0;
}

}  // namespace

// A failed step is counted and the remaining parameters are still sent. Callers start the axis
// only on 0, so one refusal is enough to keep it from moving.
int CalibrationServo::PrepareServo(double distance) {
  Axis* axis = axis_.load();
  MotorDriver* driver = axis != nullptr ? axis->GetMotorDriver() : nullptr;
  if (driver == nullptr) return -1;
  int distanceSteps = 0;
  const bool fits = axis->ToSteps(distance, &distanceSteps) == MotorDriver::kDone;
  int failures = fits ? 0 : 1;
  if (driver->SetServoMode(4) != MotorDriver::kDone) ++failures;
  if (driver->SetServoParameter4(distanceSteps) != MotorDriver::kDone) ++failures;
  if (driver->SetSpeed(Truncated(axis->ToStepsExact(axis->GetCalibrationVelocity()))) != MotorDriver::kDone) ++failures;
  if (driver->SetServoParameter2(Truncated(axis->ToStepsExact(axis->GetVelocityCalibDrive()))) != MotorDriver::kDone)
    ++failures;
  return failures == 0 ? 0 : -1;
}

// Any non-zero result stops the axis, an abort during the drive included, so the callers need no
// stop of their own in that case.
int CalibrationServo::ReferenceDrive(Axis* axis, int timeOutSeconds) {
  const int r = Driving(axis, [&] { return DriveToReference(timeOutSeconds); });
  if (r != 0) axis->Stop(false);
  return r;
}

int CalibrationServo::Driving(Axis* axis, const std::function<int()>& move) {
  axis->SetCalibrationDriving(true);
  const int r = move();
  axis->SetCalibrationDriving(false);  // its boxes, which follow, leave the axis to the user
  return r;
}

void CalibrationServo::Failed(Axis* axis) {
  axis->Stop(false);
  axis->SetCalibrated(false);  // the PLC's own flag still shows in the axis after its next read
}

void CalibrationServo::RunChosen(Axis* axis) {
  if (axis->GetUserConfigCalib())
    UserRun(axis);
  else
    StandardRun(axis);
}

void CalibrationServo::UserRun(Axis* axis) {
  const AnsiString name = axis->GetName();
  const int r = ReferenceDrive(axis, driveTimeOut_);
  if (r == 0 && !IsAborted()) {
    const int answer =
        CalibrationTexts::Show("Set correct calibration position using control panel, and push OK button",
                               CalibrationTexts::kCaption + name, platform::MB_ICONINFORMATION | platform::MB_OKCANCEL);
    if (answer == platform::IDOK) {
      // The position must be read before it is zeroed below. If the user leaves the axis at 12.5,
      // then 12.5 becomes the distance from the reference and that place becomes 0.
      axis->SetDistanceFromRefPoint(axis->GetPosition(true));
      axis->SetCalibrated(true);
      axis->SetPosition(0.0);
      if (ZeroesCounter())
        if (MotorDriver* driver = axis->GetMotorDriver()) driver->SetMotorPosition(0);
      CalibrationTexts::Show(CalibrationTexts::kDone, CalibrationTexts::kCaption + name, platform::MB_ICONINFORMATION);
      axis->SetCalibrated(true);
    }
  }
  // An aborted run ends without a message. Cancelling the box leaves r at 0, so nothing below
  // applies and the calibrated flag stays as it was.
  if (IsAborted()) return;
  if (r != 0) Failed(axis);
  if (r == -1)
    CalibrationTexts::Show(CalibrationTexts::kAborted, CalibrationTexts::kErrorCaption + name, platform::MB_ICONERROR);
  if (r == -2)
    CalibrationTexts::Show(CalibrationTexts::kTooShort, CalibrationTexts::kErrorCaption + name, platform::MB_ICONERROR);
}

// --- FX3U ---

void CalibrationServoFX::Run(int mode) {
  Axis* axis = axis_.load();
  BeginRun(axis);
  MotorDriver* driver = axis != nullptr ? axis->GetMotorDriver() : nullptr;
  if (driver == nullptr) return;
  // Saved because MoveToDistance replaces it with the calibration velocity.
  const double velocity = axis->GetVelocity();
  axis->SetCalibrationInProgress(true);
  int letter = 0;
  driver->ReadLockedLS(&letter, true);
  // Mode 1 requires the limit switches to be on already, while mode 2 turns them on for the run
  // and off again after it.
  if (mode == 1) {
    if (letter == Axis::kLSStateOn) {
      RunChosen(axis);
    } else {
      CalibrationTexts::Show(CalibrationTexts::kSwitchesOff, CalibrationTexts::kAxisCaption + AnsiString(axis->GetName()),
                             platform::MB_ICONERROR);
    }
  } else if (mode == 2) {
    driver->EnableLimitSwitches();
    RunChosen(axis);
    driver->DisableLimitSwitches();
  }
  axis->SetCalibrationInProgress(false);
  axis->SetVelocity(velocity);
}

// As a stop during the reference drive ends the run.
void CalibrationServoFX::ReportStopped(Axis* axis) {
  axis->SetCalibrated(false);
  const char* text = axis->GetUserConfigCalib() ? CalibrationTexts::kAborted : CalibrationTexts::kReferenceError;
  CalibrationTexts::Show(text, CalibrationTexts::kErrorCaption + AnsiString(axis->GetName()), platform::MB_ICONERROR);
}

bool CalibrationServoFX::Broken(Axis* axis) {
  const int state = axis->GetState();
  const int status = axis->GetDriverStatus();
  return state == Axis::kError || state == Axis::kStopped || status == DriverStatus::kOnForwardSwitch ||
         status == DriverStatus::kForwardSwitchReached;
}

int CalibrationServoFX::DriveToReference(int timeOutSeconds) {
  Axis* axis = axis_.load();
  if (axis == nullptr) return -1;
  int r = -1;
  if (PrepareServo(static_cast<double>(axis->GetBLSCalibration())) == 0) {
    axis->SetContinuousMove(false);
    r = axis->Run(false, false, RunAsk());
  }
  // Slept through even when the start failed. The time-out is counted from after this pause, so a
  // drive may last 1.5 s longer than the limit.
  platform::SleepMs(kFXSettleMs);
  if (r != 0) return -1;
  const uint32_t start = platform::TickCount();
  while (!IsAborted() && !StoppedSinceBegin() && !Broken(axis) && !TimedOut(start, timeOutSeconds)) {
    const int flags = axis->GetDriverFlags();
    if (flags & kReferenceReached) return 0;
    if (flags & kCalibrationFailed) return -2;
    platform::SleepMs(kPollMs);
  }
  return -1;
}

int CalibrationServoFX::MoveToDistance(double distance, int timeOutSeconds) {
  Axis* axis = axis_.load();
  if (axis == nullptr) return -1;
  axis->SetTargetPosition(distance);
  axis->SetVelocity(axis->GetCalibrationVelocity());
  // The parameters must reach the controller before the move starts; if sending them fails, no
  // move is started.
  if (axis->SendBranchParameters() != 0 || axis->StartMove(false, true, RunAsk()) != 0) return -1;
  const uint32_t start = platform::TickCount();
  while (!IsAborted() && !StoppedSinceBegin() && !Broken(axis) && !TimedOut(start, timeOutSeconds)) {
    // Being at rest is not enough, since an axis that has not started yet is at rest too. With a
    // distance of 25, rest at 24.95 is accepted, while rest at 24.8 keeps waiting until the
    // time-out.
    if (!axis->IsInMotion() && std::fabs(axis->GetPosition(true) - distance) < kArrived) return 0;
    platform::SleepMs(kPollMs);
  }
  axis->Stop(false);  // failed or timed out: the axis does not go on without the run
  return -1;
}

void CalibrationServoFX::StandardRun(Axis* axis) {
  const AnsiString name = axis->GetName();
  const double distance = axis->GetDistanceFromRefPoint();
  const int r = ReferenceDrive(axis, driveTimeOut_);
  if (r == 0) {
    const int m = Driving(axis, [&] { return MoveToDistance(distance, distanceTimeOut_); });
    if (!IsAborted()) {
      // r stays 0 when this move fails, so only this message appears and not one of those for the
      // reference drive below.
      if (m != 0) {
        Failed(axis);
        CalibrationTexts::Show(CalibrationTexts::kAborted, CalibrationTexts::kCaption + name, platform::MB_ICONERROR);
      } else {
        axis->SetCalibrated(true);
        axis->SetPosition(0.0);
        if (MotorDriver* driver = axis->GetMotorDriver()) driver->SetMotorPosition(0);
      }
    }
  }
  if (IsAborted()) return;
  if (r != 0) Failed(axis);
  if (r == -1)
    CalibrationTexts::Show(CalibrationTexts::kReferenceError, CalibrationTexts::kErrorCaption + name,
                           platform::MB_ICONERROR);
  if (r == -2)
    CalibrationTexts::Show(CalibrationTexts::kTooShort, CalibrationTexts::kErrorCaption + name, platform::MB_ICONERROR);
}

// --- Q series ---

void CalibrationServoQ::Run(int) {
  Axis* axis = axis_.load();
  BeginRun(axis);
  if (axis == nullptr) return;
  const double velocity = axis->GetVelocity();
  axis->SetCalibrationInProgress(true);
  RunChosen(axis);
  axis->SetVelocity(velocity);
  axis->SetCalibrationInProgress(false);
}

// As a stop during the reference drive ends the run.
void CalibrationServoQ::ReportStopped(Axis* axis) {
  axis->SetCalibrated(false);
  const char* caption = axis->GetUserConfigCalib() ? CalibrationTexts::kErrorCaption : CalibrationTexts::kCaption;
  CalibrationTexts::Show(CalibrationTexts::kAborted, caption + AnsiString(axis->GetName()), platform::MB_ICONERROR);
}

int CalibrationServoQ::DriveToReference(int timeOutSeconds) {
  Axis* axis = axis_.load();
  if (axis == nullptr) return -1;
  MotorDriver* driver = axis->GetMotorDriver();
  int r = -1;
  // The PLC gets the full distance from the reference here, as no separate move follows in this
  // strategy.
  if (PrepareServo(axis->GetDistanceFromRefPoint()) == 0) {
    axis->SetContinuousMove(false);
    r = axis->Run(false, false, RunAsk());
  }
  platform::SleepMs(kQSettleMs);
  if (r != 0) return -2;
  const uint32_t start = platform::TickCount();
  int failedPasses = 0;
  bool failure = false;
  while (!IsAborted() && !StoppedSinceBegin() && !failure && !TimedOut(start, timeOutSeconds) &&
         failedPasses <= kQFailedFlagPasses) {
    const int state = axis->GetState();
    const int servo = driver != nullptr ? driver->ReadServoStatus() : 0;
    const int status = axis->GetDriverStatus();
    // An error state under warning 144 or 153 does not end the drive. Servo off, a stopped axis or
    // the forward switch does.
    failure = (state == Axis::kError && servo != ServoStatus::kWarning144 && servo != ServoStatus::kWarning153) ||
              servo == ServoStatus::kServoOff || state == Axis::kStopped || status == DriverStatus::kOnForwardSwitch ||
              status == DriverStatus::kForwardSwitchReached;
    // The flags are read after this pause and before the loop tests failure again, so a reference
    // flag that arrives late still makes the drive succeed.
    if (failure && axis->IsMotionEnded()) platform::SleepMs(kQEndSettleMs);
    const int flags = axis->GetDriverFlags();
    if (flags & kReferenceReached) return 0;
    if (flags & kCalibrationFailed) ++failedPasses;
    platform::SleepMs(kPollMs);
  }
  return -1;
}

void CalibrationServoQ::StandardRun(Axis* axis) {
  MotorDriver* driver = axis->GetMotorDriver();
  if (driver == nullptr) return;
  const AnsiString name = axis->GetName();
  const int r = ReferenceDrive(axis, driveTimeOut_);
  // Both failure codes give the same message here, and it is shown after an abort as well.
  if (r != 0) {
    if (!IsAborted()) Failed(axis);
    CalibrationTexts::Show(CalibrationTexts::kAborted, CalibrationTexts::kCaption + name, platform::MB_ICONERROR);
    return;
  }
  driver->ClearError();
  CalibrationTexts::Show(CalibrationTexts::kDone, CalibrationTexts::kCaption + name, platform::MB_ICONINFORMATION);
  axis->SetCalibrated(true);
}
