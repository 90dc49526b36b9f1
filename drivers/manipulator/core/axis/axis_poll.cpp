// The axis thread's step: reads the controller, maps its status to the axis state and runs what
// happens when a motion ends (backlash move, dependants, limit switches, errors, lost line).
#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "platform/clock.h"

namespace {

constexpr int kStatusMoving = DriverStatus::kMoving;
constexpr int kStatusFinished = DriverStatus::kFinished;
constexpr int kStatusError = DriverStatus::kError;
constexpr int kStatusReset = DriverStatus::kAfterReset;
constexpr int kStatusNoCommunication = DriverStatus::kNoCommunication;
constexpr int kStatusOutsideRange = DriverStatus::kOutsideRange;
constexpr int kNoStatus = -1;

bool IsLimitSwitchStatus(int status) {
  return status == DriverStatus::kOnBackwardSwitch || status == DriverStatus::kBackwardSwitchReached ||
         status == DriverStatus::kOnForwardSwitch || status == DriverStatus::kForwardSwitchReached;
}
bool IsBacklashState(int state) { return state == Axis::kBacklashMoving || state == Axis::kBacklashPending; }

}  // namespace

void Axis::Poll() {
  if (!Rest(1)) return;  // a stop ends the rest and the step
  MotorDriver* driver = GetMotorDriver();
  if (driver == nullptr) return;

  // 1. Status with both counters, flag word, limit-switch state.
  int status = kNoStatus;
  int steps = 0;
  int encoder = 0;
  const bool readOk = driver->ReadStatus(&status, &steps, &encoder) == MotorDriver::kDone;
  int flags = 0;
  const bool flagsOk = driver->ReadLimitSwitchState(&flags) == MotorDriver::kDone;
  int lsCode = 0;
  const bool lsOk = driver->ReadLockedLS(&lsCode, true) == MotorDriver::kDone;
  const double motorPosition = StepsToUnits(steps);
  const double encoderPosition = StepsToUnits(encoder);
  if (GetErrorOutsideRange() && status != kStatusError && status != kStatusReset && status != kStatusNoCommunication) {
    status = kStatusOutsideRange;
  }
  const int lastStatus = GetDriverStatus();
  if (lsOk) {
    if (lastStatus != kStatusReset && lastStatus != kStatusNoCommunication) UpdateLSOffSuffix(lsCode == kLSStateOn);
    SetLSState(lsCode);
  }
  if (status == kStatusError) UpdateErrorText(driver->ReadServoStatus());
  {
    Zelmar::ObjectGuard guard(this);
    if (status != kNoStatus) {
      previousDriverStatus_ = driverStatus_;
      driverStatus_ = status;
      statusReads_.fetch_add(1);
    }
    // A failed read tells nothing about the counters: the position and encoder counter stay.
    if (readOk) {
      rawEncoderCounter_ = encoder;
      motorPosition_ = motorPosition;
      encoderPosition_ = encoderPosition;
      position_ = useEncoder_ ? encoderPosition : motorPosition;
    }
  }
  // A flag word that could not be read must not decalibrate a servo axis.
  if (flagsOk) SetDriverFlags(flags);
  if (readOk) UpdateZalarCompensation();
  int motion = readOk ? (status == kStatusMoving ? 1 : 0) : -1;

  // 2. Re-initialisation after a reset or a lost line.
  int stored = GetDriverStatus();
  if (stored == kStatusReset || stored == kStatusNoCommunication) {
    if (stored == kStatusReset) Decalibrate();
    Zelmar::ObjectGuard guard(this);
    reinitNeeded_ = true;
    driverInSync_ = false;
  } else if (readOk && status != kStatusError && status != kStatusReset && status != kStatusNoCommunication &&
             (IsReinitialisationNeeded() || IsReinitialisationRequested())) {
    Reinitialise(driver, &status, &motion);
    stored = GetDriverStatus();  // the rest of this poll goes by the status read after it
  }

  // 3. The end of a motion.
  SetDriverMoving(motion);
  const bool ended = IsMotionEnded();

  // 4. State by status.
  bool mapped = false;
  MapStatus(status, &mapped);

  const bool continuous = IsContinuousMove();
  const bool paused = IsPaused();
  const bool branchMove = IsBranchMove();

  // 5. A move that ended stopped, in error or locked.
  int state = GetState();
  if (ended && (state == kError || state == kLocked || (state == kStopped && !continuous && !paused))) {
    StopReaction(true);
  }

  // 6. Finished, backlash pending, backlash move.
  if (status != kStatusMoving) {
    if (!IsBacklashPlanned() && IsBacklashDone() && !mapped) {
      SetState(kFinished);
      if (IsReleaseDependantsPending() || ended) {
        ReleaseDependantsBacklash();
        SetReleaseDependantsPending(false);
      }
    }
    state = GetState();
    if ((state == kMoving && ended && (!continuous || branchMove)) || state == kNoCommunication ||
        (state == kStopped && !branchMove && continuous && !paused && IsAxisStopRequested())) {
      if (IsBacklashPlanned() || !IsBacklashDone()) SetState(kBacklashPending);
    }
    if (GetState() == kBacklashPending && IsBacklashReleased() && !MovingBelow(false)) {
      if (BranchFaultFree()) {
        StartBacklashMove();
        SetState(kBacklashMoving);
      } else {
        StopReaction(true);
        SetReleaseDependantsPending(true);
      }
    }
  }

  // 7. Compensation ends with the rotation's plain finish.
  state = GetState();
  if (ended && stored == kStatusFinished && !IsBacklashState(state)) SetCompensationRunning(false);

  // 8. A move that ended on a limit switch.
  if (ended && IsLimitSwitchStatus(stored)) {
    StopReaction(true);
    SetHalt(true);
    Decalibrate();
  }

  // 9. A stop, an error or a limit switch at the end of a group move stops the whole branch.
  const bool calibrating = IsCalibrationInProgress();
  state = GetState();
  if (!calibrating && ended && (state == kStopped || state == kError || stored == DriverStatus::kOnBackwardSwitch || stored == DriverStatus::kOnForwardSwitch)) {
    if (branchMove && HasDependants()) StopBranchFrom(this);
    if (branchMove && HasMasters()) StopBranchFrom(TopMaster());
    if (!(continuous && paused)) SetMoveCompleted(true);
  }

  // 10. Dependants during a calibration.
  if (calibrating) {
    for (Axis* dependant : Dependants()) {
      if (!dependant->GetUseEncoder()) dependant->Decalibrate();
    }
    Write(dependantFault_, FaultyDependant());
  } else {
    Write(dependantFault_, false);
  }

  // 11. Halt after a stop or an error.
  state = GetState();
  if ((ended || IsStoppedWhilePaused()) && (state == kStopped || state == kError)) {
    SetHalt(true);
    SetStoppedWhilePaused(false);
  }

  // 12. Counters back into the range after a move of this axis alone.
  if (ended && !IsBacklashState(state) && !IsStartInProgress() && !branchMove && !paused && !calibrating) {
    RezeroIntoRange();
  }

  // 13. Dependants get their own parameters back once the branch has settled.
  if (ended && !IsBacklashState(state) && HasDependants()) SetBranchSettlePending(true);
  if (IsBranchSettlePending() && BranchAtRest()) {
    SetBranchSettlePending(false);
    RestoreDependantsAfterFollowing();
  }

  // 14. Dependants start one after another once this axis has finished.
  if (IsStartDependentsAfterMove() && GetState() == kFinished && !DependantInBacklash()) StartDependantsInTurn();

  // 15. A continuous move that ended badly after its backlash move costs the calibration.
  state = GetState();
  if (ended && !IsBacklashState(state) && HasLeftBacklashState() &&
      (state == kError || state == kLocked || state == kStopped) && continuous) {
    Decalibrate();
  }

  // 16. A fresh reset clears the range error.
  if (stored == kStatusReset && lastStatus != kStatusReset) ClearErrorOutsideRange();
}

void Axis::Reinitialise(MotorDriver* driver, int* status, int* motion) {
  {
    Zelmar::ObjectGuard guard(this);
    reinitNeeded_ = false;
    reinitialisationRequested_ = false;
  }
  SendConfiguration();
  if (*status != kStatusMoving) {
    const double delta = GetDeltaRange();
    SetDeltaRange(0.0);
    RezeroIntoRange();
    SetDeltaRange(delta);
  }
  Write(driverInSync_, true);
  int fresh = kNoStatus;
  int steps = 0;
  int encoder = 0;
  const bool ok = driver->ReadStatus(&fresh, &steps, &encoder) == MotorDriver::kDone;
  if (GetErrorOutsideRange() && fresh != kStatusError && fresh != kStatusReset && fresh != kStatusNoCommunication) {
    fresh = kStatusOutsideRange;
  }
  *status = fresh;
  *motion = ok ? (fresh == kStatusMoving ? 1 : 0) : -1;
  if (fresh != kNoStatus) Write(driverStatus_, fresh);
  ReadRangeReference();
}

void Axis::MapStatus(int status, bool* mapped) {
  *mapped = true;
  switch (status) {
    case DriverStatus::kMoving:
      if (GetState() != kBacklashMoving) SetState(kMoving);
      break;
    case DriverStatus::kError: case DriverStatus::kOutsideRange: case DriverStatus::kHardwareError:
    case DriverStatus::kWrongBackwardSwitch: case DriverStatus::kWrongForwardSwitch: case DriverStatus::kBothSwitches:
    case DriverStatus::kMechanicalProblem:
      SetState(kError);
      break;
    case DriverStatus::kAfterReset: case DriverStatus::kChipSelectLocked:
      SetState(kLocked);
      break;
    case DriverStatus::kNoCommunication:
      SetState(kNoCommunication);
      break;
    case DriverStatus::kStop: case DriverStatus::kStopByCommand:
      SetState(kStopped);
      break;
    default:
      *mapped = false;
      break;
  }
}

void Axis::Decalibrate() {
  if (IsCalibrated()) SetCalibrated(false);
}

void Axis::StopReaction(bool decalibrate) {
  if (decalibrate && GetDiscalibratedFlag() && (IsBacklashPlanned() || !IsBacklashFinished())) Decalibrate();
  Zelmar::ObjectGuard guard(this);
  backlashDone_ = true;
  backlashPlanned_ = false;
}

void Axis::ReleaseDependantsBacklash() {
  if (MovingAbove() || !IsBacklashReleased()) return;
  for (Axis* dependant : Dependants()) {
    dependant->SetBacklashReleased(true, false);
    if (!dependant->IsMoving() && !dependant->IsBacklashPlanned()) dependant->ReleaseDependantsBacklash();
  }
}

void Axis::StopBranchFrom(Axis* top) {
  if (top == nullptr) return;
  top->Stop(false);
  if (IsBranchMove()) {
    top->ForEachBelow([top](Axis* axis) {
      if (axis == top) return;
      axis->Decalibrate();
      axis->SetMoveCompleted(true);
    });
  }
  SetMoveCompleted(true);
  if (!top->IsPaused()) {
    top->SetStartDependentsAfterMove(false);
    top->SetMoveCompleted(true);
  }
  top->ForEachBelow([](Axis* axis) {
    if (!axis->IsPaused()) axis->StopReaction(false);
  });
}

bool Axis::WaitTimer(int ticks, const std::function<bool()>& done) {
  timer_.SetLimit(ticks);
  timer_.Start();
  bool reached = done();
  // A stop of the axis thread (StopPolling, destruction) ends the wait early.
  while (!reached && !timer_.IsElapsed() && !(OnWorkerThread() && IsStopRequested())) {
    platform::SleepMs(1);  // the branch moves on other threads: no need to burn a core
    reached = done();
  }
  timer_.Stop();
  return reached;
}

void Axis::RestoreDependantsAfterFollowing() {
  const std::vector<Axis*> dependants = Dependants();
  if (dependants.empty()) return;
  Axis* top = TopMaster();
  if (!WaitTimer(300, [top] { return !top->MovingBelow(false); })) return;
  for (Axis* dependant : dependants) dependant->RestoreSavedParametersBranch();
}

void Axis::StartDependantsInTurn() {
  if (MovingBelow(true) || BranchPaused()) return;
  SetStartDependentsAfterMove(false);
  for (Axis* dependant : Dependants()) {
    dependant->SetMoveLoading(true);
    dependant->RestoreSavedParametersBranch();
    dependant->StartMove(false, true);
    dependant->SetMoveLoading(true);
    WaitTimer(200, [dependant] { return dependant->HasStartedMoving(); });
    dependant->SetStartDependentsAfterMove(true);
    dependant->SetMoveLoading(false);
  }
  SetMoveCompleted(true);
}

bool Axis::IsDriverInSync() { return Read(driverInSync_); }
bool Axis::IsReinitialisationNeeded() { return Read(reinitNeeded_); }
bool Axis::IsBacklashDone() { return Read(backlashDone_); }
void Axis::SetBacklashDone(bool on) { Write(backlashDone_, on); }
bool Axis::HasDependantFault() { return Read(dependantFault_); }

void Axis::SetPaused(bool paused) {
  Zelmar::ObjectGuard guard(this);
  if (paused) stopRequested_ = false;
  if (!paused && paused_) stoppedWhilePaused_ = true;
  paused_ = paused;
}
