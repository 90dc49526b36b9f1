#include "drivers/manipulator/core/calibration/calibration_qsd.h"

#include <algorithm>
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "platform/clock.h"
#include "drivers/manipulator/core/calibration/calibration_texts.h"

namespace {
constexpr double kFarAway = -100000.0;  // beyond every backward switch, in axis units
constexpr double kOneStep = 1.0;
// What a count of steps carried through axis units and back may gain in rounding.
constexpr double kStepRounding = 1e-6;

// The forward switch, reached or stood on: the wrong end for a search toward the backward one.
bool IsForwardSwitch(int status) {
  return status == DriverStatus::kForwardSwitchReached || status == DriverStatus::kOnForwardSwitch;
}

// A motion that is over: finished, or ended at the backward switch.
bool OverOrAtBackwardSwitch(int status) {
  return status == DriverStatus::kFinished || status == DriverStatus::kBackwardSwitchReached ||
         status == DriverStatus::kOnBackwardSwitch;
}
}  // namespace

void CalibrationQSD::ReportStopped(Axis* axis) {
  axis->SetCalibrated(false);
  CalibrationTexts::Show(CalibrationTexts::kUnexpected, CalibrationTexts::kCaption + AnsiString(axis->GetName()),
                         platform::MB_ICONERROR);
}

int CalibrationQSD::Status() { return axis_run_->GetDriverStatus(); }

bool CalibrationQSD::IsFailed(bool stopCounts) {
  const int status = Status();
  if (DriverStatus::EndsCalibration(status)) return true;
  if (stopCounts && (status == DriverStatus::kStop || status == DriverStatus::kStopByCommand)) return true;
  return axis_run_->HasDependantFault();
}

void CalibrationQSD::RecoverDriver() {
  if (axis_run_ == nullptr || driver_ == nullptr) {
    failed_ = true;
    return;
  }
  const int status = Status();
  if (status == DriverStatus::kAwaitsUnlock && driver_->UnlockController() != 0) failed_ = true;
  if (status == DriverStatus::kAfterReset) {
    axis_run_->SetRezeroed(false, 0);
    if (driver_->ClearError() == 0) {
      timer_.SetLimit(kRezeroTicks);
      timer_.Start();
      while (!axis_run_->IsRezeroed() && !timer_.IsElapsed() && !Busy()) platform::SleepMs(10);
      timer_.Stop();
      axis_run_->SetCalibrated(false);
    } else {
      failed_ = true;
    }
  }
}

void CalibrationQSD::MoveToward(int kind) {
  if (Busy()) return;
  Axis* a = axis_run_;
  switch (kind) {
    case 0:
      a->SetDirectionConst(false);
      a->SetTargetPosition(kFarAway);
      a->SetVelocity(a->GetCalibrationVelocity());
      break;
    case 1:
      a->SetTargetPosition(std::fabs(distance_));
      a->SetContinuousMove(false);
      a->SetVelocity(a->GetCalibrationVelocity());
      break;
    case 2:
      if (driver_->SetDistanceBLS(0) != 0) failed_ = true;
      a->SetDirectionConst(false);
      a->SetTargetPosition(kFarAway);
      a->SetVelocity(a->GetVelocityCalibDrive());
      break;
    default: {
      a->SetTargetPosition(a->GetPosition(true) + blsCalibration_);
      a->SetDirectionConst(true);
      a->SetContinuousMove(false);
      a->SetVelocity(a->GetCalibrationVelocity());
      break;
    }
  }
  if (failed_) return;
  a->SetCalibrationDriving(true);
  if (a->SendBranchParameters() != 0) {
    failed_ = true;
    return;
  }
  if (kind == 1)
    a->StartMove(false, true, RunAsk());
  else
    a->Run(false, false, RunAsk());
}

void CalibrationQSD::StartWait(int ticks) {
  readsAtWaitStart_ = axis_run_->GetStatusReadCount();
  noReadDeadlineMs_ = platform::TickCount64() + static_cast<uint64_t>(ticks) * Timer::kTickMs + kNoReadGraceMs;
  timer_.SetLimit(ticks);
  timer_.Start();
}

bool CalibrationQSD::WaitRanOut() const {
  if (!timer_.IsElapsed()) return false;
  // The first read counted may have begun before the command went out.
  if (axis_run_->GetStatusReadCount() - readsAtWaitStart_ >= 2) return true;
  return platform::TickCount64() >= noReadDeadlineMs_;
}

void CalibrationQSD::WaitForStatus(int status, int ticks) {
  if (Busy()) return;
  StartWait(ticks);
  // A stop status before the motion is seen may be left from before the command; once the motion
  // is under way (or over), one is the end of a broken-off motion.
  while (!Busy() && Status() != status) {
    if (IsFailed(status != DriverStatus::kMoving) || WaitRanOut() ||
        (status == DriverStatus::kBackwardSwitchReached && IsForwardSwitch(Status()))) {
      failed_ = true;
      break;
    }
    platform::SleepMs(10);
  }
  timer_.Stop();
  // A motion that was already over by the time it was looked at; not one that was stopped.
  if (status == DriverStatus::kMoving && !StoppedSinceBegin() && OverOrAtBackwardSwitch(Status())) failed_ = false;
}

void CalibrationQSD::WaitForBackwardSwitch(int ticks) {
  if (Busy()) return;
  StartWait(ticks);
  while (!Busy() && Status() != DriverStatus::kOnBackwardSwitch) {
    const int s = Status();
    if (s == DriverStatus::kBackwardSwitchReached) break;
    // A search toward a switch far behind it ends on the switch: finished anywhere else, it was
    // broken off.
    if (IsFailed(true) || WaitRanOut() || IsForwardSwitch(s) || s == DriverStatus::kFinished) {
      failed_ = true;
      break;
    }
    platform::SleepMs(10);
  }
  timer_.Stop();
}

void CalibrationQSD::BackOff() {
  driver_->LockLS('B');
  MoveToward(3);
  WaitForStatus(DriverStatus::kMoving, kStartTicks);
  WaitForStatus(DriverStatus::kFinished, kStartTicks);
  driver_->UnLockLS('B');
}

bool CalibrationQSD::Busy() {
  if (!failed_ && StoppedSinceBegin()) failed_ = true;
  return failed_ || aborted_.load();
}

double CalibrationQSD::EndTolerance() {
  // With its encoder on, the controller ends a move anywhere within its window of the target.
  const double window = axis_run_->GetUseEncoder() ? driver_->StoredEncoderWindowSize() : 0.0;
  return std::max(kOneStep, window);
}

bool CalibrationQSD::ReachedDistance() {
  if (Status() != DriverStatus::kFinished) return false;
  // The move went to the step the distance rounds to (a motor ends on whole steps only).
  int target = 0;
  if (axis_run_->ToSteps(std::fabs(distance_), &target) != MotorDriver::kDone) return false;
  const double off = std::fabs(axis_run_->ToStepsExact(axis_run_->GetPosition(true)) - target);
  return off <= EndTolerance() + kStepRounding;
}

void CalibrationQSD::ZeroCounters() {
  if (driver_->SetMotorPosition(0) != 0) failed_ = true;
  if (driver_->SetEncoderPosition(0) != 0) failed_ = true;
  if (driver_->SetSteps(0) != 0) failed_ = true;
}

void CalibrationQSD::Run(int mode) {
  failed_ = false;
  zeroLost_ = false;
  axis_run_ = axis_.load();
  BeginRun(axis_run_);
  if (axis_run_ == nullptr) return;
  Axis* a = axis_run_;
  driver_ = a->GetMotorDriver();
  const AnsiString name = a->GetName();
  a->SetCalibrationInProgress(true);
  const bool continuous = a->IsContinuousMove();
  const bool directionConst = a->GetDirectionConst();
  const double velocity = a->GetVelocity();
  distance_ = a->GetDistanceFromRefPoint();
  blsCalibration_ = a->GetBLSCalibration();
  if (driver_ != nullptr) {
    RecoverDriver();
    if (mode == 2) {
      driver_->EnableLimitSwitches();
      platform::SleepMs(2000);
    }
    int letter = 0;
    driver_->ReadLockedLS(&letter, true);
    if (letter != Axis::kLSStateOn) {
      CalibrationTexts::Show(CalibrationTexts::kSwitchesOff, CalibrationTexts::kAxisCaption + name,
                             platform::MB_ICONERROR);
    } else {
      int behaviour = 0;
      driver_->GetLimitSwitchBehavior(&behaviour);
      driver_->SetLimitSwitchBehavior(kLimitSwitchStop);
      int oldBLS = 0;
      if (driver_->GetDistanceBLS(&oldBLS) > 0) failed_ = true;
      int blsSteps = 0;
      if (a->ToSteps(blsCalibration_, &blsSteps) != 0 || driver_->SetDistanceBLS(blsSteps) > 0) failed_ = true;

      if (Status() == DriverStatus::kOnBackwardSwitch) {
        BackOff();
      } else {
        MoveToward(0);
        WaitForStatus(DriverStatus::kMoving, kStartTicks);
        WaitForBackwardSwitch(kSwitchTicks);
        if (dynamic_cast<Nanotec*>(driver_) != nullptr)
          BackOff();
        else
          WaitForStatus(DriverStatus::kBackwardSwitchReached, kStopTicks);
      }
      MoveToward(2);
      WaitForStatus(DriverStatus::kMoving, kStartTicks);
      WaitForBackwardSwitch(kSwitchTicks);
      if (!Busy()) {
        ZeroCounters();
        zeroLost_ = true;  // until the run ends with the new zero
      }
      if (distance_ != 0.0 && !Busy()) {
        driver_->LockLS('B');
        MoveToward(1);
        WaitForStatus(DriverStatus::kMoving, kStartTicks);
        while (!Busy() && (Status() == DriverStatus::kMoving || a->GetState() == Axis::kBacklashPending ||
                           a->GetState() == Axis::kBacklashMoving)) {
          if (IsFailed(true)) {
            failed_ = true;
            break;
          }
          if (Status() == DriverStatus::kFinished) platform::SleepMs(500);
          platform::SleepMs(10);
        }
        // The zero goes where the move ended only when it ended at the distance.
        if (!Busy() && !ReachedDistance()) failed_ = true;
        driver_->UnLockLS('B');
      }
      a->SetVelocity(velocity);
      driver_->SetDistanceBLS(oldBLS);
      a->SetContinuousMove(continuous);
      a->SetDirectionConst(directionConst);
      driver_->SetLimitSwitchBehavior(behaviour);
      a->SetCalibrationDriving(false);  // the run's moves are over: the boxes below leave the axis to the user
      if (!Busy()) {
        if (a->GetUserConfigCalib()) {  // from here on the user moves (and stops) the axis
          const int answer = CalibrationTexts::Show("Correct axis position manually, and push OK button",
                                                    CalibrationTexts::kCaption + name,
                                                    platform::MB_ICONINFORMATION | platform::MB_OKCANCEL);
          if (answer == platform::IDOK) {
            a->SetDistanceFromRefPoint(a->GetPosition(true));
            a->SetCalibrated(true);
            ZeroCounters();
            zeroLost_ = false;
            CalibrationTexts::Show(CalibrationTexts::kDone, CalibrationTexts::kCaption + name,
                                   platform::MB_ICONINFORMATION);
          } else {
            if (zeroLost_) a->SetCalibrated(false);
            CalibrationTexts::Show("Calibration canceled", CalibrationTexts::kCaption + name, platform::MB_ICONWARNING);
          }
        } else {
          ZeroCounters();
          a->SetCalibrated(true);
          zeroLost_ = false;
        }
      }
    }
  } else {
    failed_ = true;
  }
  // The run's own stop goes to its own controller as every stop does: owed while unanswered, and
  // never behind another stop's re-sends.
  if (failed_) {  // also with the switches off: a failure of the driver's recovery came before
    if (driver_ != nullptr) StopTogether::StopDriver(*a, driver_, true);
    a->SetCalibrated(false);
    CalibrationTexts::Show(CalibrationTexts::kUnexpected, CalibrationTexts::kCaption + name, platform::MB_ICONERROR);
  } else if (aborted_.load() && driver_ != nullptr) {
    StopTogether::StopDriver(*a, driver_, true);
    if (zeroLost_) a->SetCalibrated(false);  // the counters count from the switch, not from the zero
  }
  if (driver_ != nullptr) {
    if (mode == 2)
      driver_->DisableLimitSwitches();
    else
      driver_->UnLockLS('B');
  }
  a->SetCalibrationInProgress(false);
}
