// The axis thread's step: reads the controller, maps its status to the axis state and runs what
// happens when a motion ends (backlash move, dependants, limit switches, errors, lost line).
#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "platform/clock.h"

namespace {

constexpr int kNoStatus = -1;

bool IsLimitSwitchStatus(int status) {
  return status == DriverStatus::kOnBackwardSwitch || status == DriverStatus::kBackwardSwitchReached ||
         status == DriverStatus::kOnForwardSwitch || status == DriverStatus::kForwardSwitchReached;
}
bool IsBacklashState(int state) { return state == Axis::kBacklashMoving || state == Axis::kBacklashPending; }

}  // namespace

// What one step of the poll read and decided, handed from stage to stage.
struct Axis::PollCycle {
  MotorDriver* driver = nullptr;
  int status = kNoStatus;  // as read and classified; after a re-initialisation, as read again
  int steps = 0;
  int encoder = 0;
  bool readOk = false;
  int flags = 0;
  bool flagsOk = false;
  int lsCode = 0;
  bool lsOk = false;
  double motorPosition = 0.0;
  double encoderPosition = 0.0;
  unsigned startsSent = 0;     // the starts sent before the read began
  int lastStatus = kNoStatus;  // the status stored before this step
  int stored = kNoStatus;      // the status stored once the reading is in (and any re-initialisation)
  int motion = -1;             // the controller moves (1), stands (0), or could not be read (-1)
  bool ended = false;          // a motion ended with this step
  bool mapped = false;         // the status alone decided the state
  bool continuous = false;
  bool paused = false;
  bool branchMove = false;
  bool calibrating = false;      // a calibration run is under way
  bool calibrationMove = false;  // the motion read (or just ended) is the calibration run's own
  int settledState = 0;  // the state once a stop or an error has halted the axis
};

// The stages run in this order, each reading the axis afresh where it says so.
void Axis::Poll() {
  if (!Rest(1)) return;  // a stop ends the rest and the step
  PollCycle cycle;
  cycle.driver = GetMotorDriver();
  if (cycle.driver == nullptr) return;
  if (!PayOwedStop(cycle.driver)) return;

  ReadController(cycle);
  cycle.status = ClassifiedStatus(cycle.status);
  StoreReading(cycle);
  FollowResetOrLostLine(cycle);
  SendOwedStepValues(cycle);
  NoteMotionEnd(cycle);
  MapStatus(cycle.status, &cycle.mapped);
  ReadMoveMode(cycle);
  ReactToEndedStop(cycle);
  FollowLimitSwitches(cycle);  // before the backlash move: a move that ended on a switch is over
  if (cycle.status != DriverStatus::kMoving) {
    // A step that read no status at all (a controller on the broadcast address never answers) says
    // nothing of the move: it is not taken for its end.
    if (cycle.status != kNoStatus) FinishOrPendBacklash(cycle);
    StartPendingBacklash();
  }
  EndCompensation(cycle);
  cycle.calibrating = IsCalibrationInProgress();
  StopBranchAfterFault(cycle);
  WatchDependantsInCalibration(cycle);
  HaltAfterStop(cycle);
  ControlRange(cycle);
  SettleDependants(cycle);
  StartWaitingDependants();
  DecalibrateAfterBadContinuousEnd(cycle);
  ClearRangeErrorAfterReset(cycle);
}

// A stop its controller never confirmed goes out before anything else of the poll. Unanswered, the
// controller is still silent: nothing else is sent, and the axis stays without communication
// (neither stopped nor at rest) until the controller has confirmed the stop. True once nothing is owed.
bool Axis::PayOwedStop(MotorDriver* driver) { return StopTogether::PayOwed(*this, driver); }

// Status with both counters, flag word, limit-switch state; the counters in axis units.
void Axis::ReadController(PollCycle& c) {
  c.startsSent = Read(startsSent_);
  c.readOk = c.driver->ReadStatus(&c.status, &c.steps, &c.encoder) == MotorDriver::kDone;
  // A poll that is being ended asks a controller that did not answer nothing more: its reads
  // would hold the line from the other axes' last reads, and the end for each silent one in turn.
  const bool ending = !c.readOk && OnWorkerThread() && IsStopRequested();
  c.flagsOk = !ending && c.driver->ReadLimitSwitchState(&c.flags) == MotorDriver::kDone;
  c.lsOk = !ending && c.driver->ReadLockedLS(&c.lsCode, true) == MotorDriver::kDone;
  c.motorPosition = StepsToUnits(c.steps);
  c.encoderPosition = StepsToUnits(c.encoder);
}

// A controller that answers while the axis has left its range reports the range error.
int Axis::ClassifiedStatus(int status) {
  if (GetErrorOutsideRange() && !DriverStatus::IsOutOfService(status))
    return DriverStatus::kOutsideRange;
  return status;
}

void Axis::StoreReading(PollCycle& c) {
  c.lastStatus = GetDriverStatus();
  if (c.lsOk) {
    if (c.lastStatus != DriverStatus::kAfterReset && c.lastStatus != DriverStatus::kNoCommunication)
      UpdateLSOffSuffix(c.lsCode == kLSStateOn);
    SetLSState(c.lsCode);
    AdoptLSState(c.lsCode);
  }
  if (c.status == DriverStatus::kError) UpdateErrorText(c.driver->ReadServoStatus());
  {
    Zelmar::ObjectGuard guard(this);
    if (c.status != kNoStatus) {
      previousDriverStatus_ = driverStatus_;
      driverStatus_ = c.status;
      statusReads_.fetch_add(1);
    }
    // Only a reading the controller answered comes back from the starts sent before it began.
    if (c.readOk) startsConfirmed_ = c.startsSent;
    // A failed read tells nothing about the counters: the position and encoder counter stay.
    if (c.readOk) {
      rawEncoderCounter_ = c.encoder;
      motorPosition_ = c.motorPosition;
      encoderPosition_ = c.encoderPosition;
      position_ = useEncoder_ ? c.encoderPosition : c.motorPosition;
    }
  }
  // A flag word that could not be read must not decalibrate a servo axis.
  if (c.flagsOk) SetDriverFlags(c.flags);
  if (c.readOk) UpdateZalarCompensation();
  c.motion = c.readOk ? (c.status == DriverStatus::kMoving ? 1 : 0) : -1;
}

// After a reset or a lost line the controller is set up again once it answers.
void Axis::FollowResetOrLostLine(PollCycle& c) {
  c.stored = GetDriverStatus();
  if (c.stored == DriverStatus::kAfterReset || c.stored == DriverStatus::kNoCommunication) {
    if (c.stored == DriverStatus::kAfterReset) Decalibrate();
    {
      Zelmar::ObjectGuard guard(this);
      reinitNeeded_ = true;
      driverInSync_ = false;
    }
    // Taken in: the re-initialisation now due covers it.
    if (c.status == DriverStatus::kAfterReset) c.driver->AcknowledgeReset();
  } else if (c.readOk && !DriverStatus::IsOutOfService(c.status) &&
             (IsReinitialisationNeeded() || IsReinitialisationRequested())) {
    // A controller found moving (one a program before this one started, say) is moving from this
    // reading on, not only once its settings are out.
    if (c.status == DriverStatus::kMoving) MapStatus(c.status, &c.mapped);
    Reinitialise(c.driver, &c.status, &c.motion);
    c.stored = GetDriverStatus();  // the rest of this poll goes by the status read after it
  }
}

// The controller holds its distances and ramps in steps: after the axis's factors changed it gets
// them again once it answers (a re-initialisation has just sent them).
void Axis::SendOwedStepValues(const PollCycle& c) {
  if (!c.readOk || DriverStatus::IsOutOfService(c.status) || !AreStepValuesOwed()) return;
  const unsigned asked = Read(stepValuesAsked_);  // a request from now on is sent at a later poll
  SendConfiguration();
  Write(stepValuesSent_, asked);
}

// Whose motion it is goes by when it began: the calibration run's own, or one made beside the run
// (while its result box is open, say), which ends as every move does.
void Axis::NoteMotionEnd(PollCycle& c) {
  if (c.motion == 1 && GetDriverMoving() != 1) Write(calibrationMove_, IsCalibrationDriving());
  SetDriverMoving(c.motion);
  c.ended = IsMotionEnded();
  c.calibrationMove = Read(calibrationMove_);
}

void Axis::ReadMoveMode(PollCycle& c) {
  c.continuous = IsContinuousMove();
  c.paused = IsPaused();
  c.branchMove = IsBranchMove();
}

// A move that ended stopped, in error or locked.
void Axis::ReactToEndedStop(const PollCycle& c) {
  const int state = GetState();
  if (c.ended && (state == kError || state == kLocked || (state == kStopped && !c.continuous && !c.paused))) {
    StopReaction(true);
  }
}

// A controller at rest: the move is finished, or its backlash move is due.
void Axis::FinishOrPendBacklash(const PollCycle& c) {
  if (!IsBacklashPlanned() && IsBacklashDone() && !c.mapped) {
    SetState(kFinished);
    if (IsReleaseDependantsPending() || c.ended) {
      ReleaseDependantsBacklash();
      SetReleaseDependantsPending(false);
    }
  }
  const int state = GetState();
  if ((state == kMoving && c.ended && (!c.continuous || c.branchMove)) || state == kNoCommunication ||
      (state == kStopped && !c.branchMove && c.continuous && !c.paused && IsAxisStopRequested())) {
    if (IsBacklashPlanned() || !IsBacklashDone()) SetState(kBacklashPending);
  }
}

// A pending backlash move starts once it is released and nothing below moves; a fault in the
// branch ends it instead.
void Axis::StartPendingBacklash() {
  if (GetState() != kBacklashPending || !IsBacklashReleased() || MovingBelow(false)) return;
  if (BranchFaultFree()) {
    StartBacklashMove();
    SetState(kBacklashMoving);
  } else {
    StopReaction(true);
    SetReleaseDependantsPending(true);
  }
}

// Compensation ends with the rotation's plain finish.
void Axis::EndCompensation(const PollCycle& c) {
  const int state = GetState();
  if (c.ended && c.stored == DriverStatus::kFinished && !IsBacklashState(state)) SetCompensationRunning(false);
}

// A move that ended on a limit switch halts the axis and costs its calibration. It ends there: no
// backlash move follows it, and a move stopped in its overshoot keeps the target it was asked for.
void Axis::FollowLimitSwitches(const PollCycle& c) {
  if (!c.ended || !IsLimitSwitchStatus(c.stored)) return;
  RestoreAskedTarget();
  StopReaction(true);
  SetHalt(true);
  Decalibrate();
}

// A stop, an error or a limit switch at the end of a group move stops the whole branch; the
// calibration run's own moves end as the run decides.
void Axis::StopBranchAfterFault(const PollCycle& c) {
  const int state = GetState();
  if (c.calibrationMove || !c.ended) return;
  if (state == kStopped || state == kError || c.stored == DriverStatus::kOnBackwardSwitch ||
      c.stored == DriverStatus::kOnForwardSwitch) {
    if (c.branchMove && HasDependants()) StopBranchFrom(this);
    if (c.branchMove && HasMasters()) StopBranchFrom(TopMaster());
    if (!(c.continuous && c.paused)) SetMoveCompleted(true);
  }
}

// During a calibration a dependant without an encoder loses its calibration, and a faulty one is
// noted for the calibration to end.
void Axis::WatchDependantsInCalibration(const PollCycle& c) {
  if (!c.calibrating) {
    Write(dependantFault_, false);
    return;
  }
  for (Axis* dependant : Dependants()) {
    if (!dependant->GetUseEncoder()) dependant->Decalibrate();
  }
  Write(dependantFault_, FaultyDependant());
}

// Halt after a stop or an error; the state read here is the one the range and dependant stages go by.
void Axis::HaltAfterStop(PollCycle& c) {
  c.settledState = GetState();
  if ((c.ended || IsStoppedWhilePaused()) && (c.settledState == kStopped || c.settledState == kError)) {
    SetHalt(true);
    SetStoppedWhilePaused(false);
  }
}

// Counters back into the range after a move of this axis alone. A motion that ended while the
// axis was paused may go on: its counters follow once the pause has ended with the controller at
// rest (a stop, not a resume: no start has gone out since the reading).
void Axis::ControlRange(const PollCycle& c) {
  const bool own = !IsBacklashState(c.settledState) && !IsStartInProgress() && !c.branchMove && !c.calibrationMove;
  bool due = false;
  if (c.ended) {
    due = !c.paused;
    Write(rezeroAfterPause_, c.paused && own);
  } else if (!c.paused && c.motion == 0 && Read(rezeroAfterPause_) && Motion().AtRest()) {
    due = true;
    Write(rezeroAfterPause_, false);
  }
  if (due && own) RezeroAfterOwnMove();
}

void Axis::RezeroAfterOwnMove() {
  // A new move may meanwhile have shifted the counters for this axis to follow its master (the
  // shift even ends a move under way): folding them back would send the axis the long way round.
  std::lock_guard<std::mutex> counters(countersMutex_);
  if (!IsFollowing()) RezeroIntoRange();
}

// Dependants get their own parameters back once the branch has settled.
void Axis::SettleDependants(const PollCycle& c) {
  if (c.ended && !IsBacklashState(c.settledState) && HasDependants()) SetBranchSettlePending(true);
  if (IsBranchSettlePending() && BranchAtRest()) {
    SetBranchSettlePending(false);
    RestoreDependantsAfterFollowing();
  }
}

// Dependants start one after another once this axis has finished.
void Axis::StartWaitingDependants() {
  if (IsStartDependentsAfterMove() && GetState() == kFinished && !DependantInBacklash()) StartDependantsInTurn();
}

// A continuous move that ended badly after its backlash move costs the calibration.
void Axis::DecalibrateAfterBadContinuousEnd(const PollCycle& c) {
  const int state = GetState();
  if (c.ended && !IsBacklashState(state) && HasLeftBacklashState() &&
      (state == kError || state == kLocked || state == kStopped) && c.continuous) {
    Decalibrate();
  }
}

// A fresh reset clears the range error.
void Axis::ClearRangeErrorAfterReset(const PollCycle& c) {
  if (c.stored == DriverStatus::kAfterReset && c.lastStatus != DriverStatus::kAfterReset) ClearErrorOutsideRange();
}

void Axis::Reinitialise(MotorDriver* driver, int* status, int* motion) {
  {
    Zelmar::ObjectGuard guard(this);
    reinitNeeded_ = false;
    reinitialisationRequested_ = false;
    stepValuesSent_ = stepValuesAsked_;  // sent with the configuration below
  }
  SendConfiguration();
  if (*status != DriverStatus::kMoving) {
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
  fresh = ClassifiedStatus(fresh);
  *status = fresh;
  *motion = ok ? (fresh == DriverStatus::kMoving ? 1 : 0) : -1;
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

bool Axis::HasDependantsToStart() {
  if (Read(startingDependants_)) return true;
  if (!IsStartDependentsAfterMove() || !HasDependants() || BranchPaused()) return false;
  const int state = GetState();
  return state == kFinished || IsMovingState(state);
}

void Axis::StartDependantsInTurn() {
  if (MovingBelow(true) || BranchPaused()) return;
  uint64_t askedAt = 0;
  {
    // Taken over from the flag in one step: the move counts as under way throughout.
    Zelmar::ObjectGuard guard(this);
    askedAt = dependantsAskedAt_;
    startDependentsAfterMove_ = false;
    startingDependants_ = true;
  }
  // A dependant stopped since the move was asked for is not started: the stop covered this move.
  const MoveAsk ask(askedAt);
  for (Axis* dependant : Dependants()) {
    dependant->SetMoveLoading(true);
    dependant->RestoreSavedParametersBranch();
    dependant->StartMove(false, true, ask);
    dependant->SetMoveLoading(true);
    WaitTimer(200, [dependant] { return dependant->HasStartedMoving(); });
    dependant->SetStartDependentsAfterMove(true, askedAt);
    dependant->SetMoveLoading(false);
  }
  SetMoveCompleted(true);
  Write(startingDependants_, false);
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
  pausedAt_ = paused ? StopSequence::Latest() : 0;
}
