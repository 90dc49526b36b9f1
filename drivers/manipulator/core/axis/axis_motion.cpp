// Motion commands of one axis and its branch: start, run, stop, pause, resume.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/move_confirmation.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/axis/stops_and_starts.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

namespace {

// An optional controller step fails only when the controller refused it.
bool Refused(int result) { return result != MotorDriver::kDone && result != MotorDriver::kNotSupported; }

void ShowError(const AnsiString& text) {
  platform::MessageBox(nullptr, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

void Axis::ReportDriverError(const AnsiString& text, int code) {
  AnsiString message = text;
  if (code == MotorDriver::kBadParameter) message += ": Bad Paramerer";
  if (code == MotorDriver::kWrongState) message += ": Wrong State";
  if (code == MotorDriver::kNoAnswer) message += ": No Answer";
  ShowError(message);
}

bool Axis::AsksBeforeMove() { return GetFlagInformMove() && !GetSkipConfirmation(); }

int Axis::ConfirmMove() {
  if (!AsksBeforeMove()) return platform::IDYES;
  int answer = platform::IDNO;
  if (MoveConfirmation::Given::Find(this, &answer)) return answer;
  return MoveConfirmation::Ask(GetMessageBeforeMove());
}

int Axis::SendMoveParameters() {
  MotorDriver* driver = GetMotorDriver();
  if (driver == nullptr) return -1;
  const AnsiString name = GetName();
  int failures = 0;
  if (GetUseEncoder() && Refused(driver->SetMotorPosition(GetRawEncoderCounter()))) ++failures;
  const int last = GetDriverStatus();
  if (last == DriverStatus::kAwaitsUnlock && Refused(driver->UnlockController())) ++failures;
  if (last == DriverStatus::kAfterReset) {
    if (driver->ClearError() == MotorDriver::kDone) {
      RezeroIntoRange();
      Decalibrate();
    } else {
      ++failures;
    }
  }
  double speed = 0.0;
  int result = VelocitySteps(&speed);
  if (result == MotorDriver::kDone) result = driver->SetSpeed(static_cast<int>(speed));
  if (result != MotorDriver::kDone) {
    ReportDriverError("Can't set a velocity for axis " + name, result);
    ++failures;
  } else {
    SetActiveVelocity(GetVelocity());
  }
  int steps = 0;
  result = ToSteps(GetTargetPosition(true), &steps);
  if (result == MotorDriver::kDone) result = driver->SetSteps(steps);
  if (result != MotorDriver::kDone) {
    ReportDriverError("Can't set a traget for axis " + name, result);
    ++failures;
  }
  if (IsContinuousMove() && Refused(driver->SetDirection(GetDirectionConst() ? 1 : -1))) ++failures;
  if (Refused(driver->SetServoMode(1))) ++failures;
  if (GetState() == kError && driver->ReadServoStatus() != ServoStatus::kMovableError) ++failures;
  return failures == 0 ? 0 : -1;
}

int Axis::SendBranchParameters() {
  int sum = 0;
  for (Axis* axis : Below()) sum += axis->SendMoveParameters();
  if (sum != 0) {
    for (Axis* axis : TopMaster()->Below()) {
      if (!axis->IsPaused()) axis->StopReaction(false);
    }
  }
  return sum;
}

void Axis::SetBacklashOffsetBranch(double offset) {
  for (Axis* axis : Below()) axis->SetBacklashOffset(offset);
}

void Axis::SetBacklashFinishedBranch(bool on) {
  for (Axis* axis : Below()) axis->SetBacklashFinished(on);
}

int Axis::StartMove(bool noSend, bool resetBacklashOffset) {
  // A stop of the branch while its settings go out (seconds, with a slow controller) ends this
  // move: none of its starts goes out after the stop.
  return StartMove(noSend, resetBacklashOffset, MoveAsk());
}

int Axis::StartMove(bool noSend, bool resetBacklashOffset, const MoveAsk& ask) {
  SetMoveLoading(true);
  SetStartInProgress(true);
  if (resetBacklashOffset) SetBacklashOffsetBranch(0.0);
  for (Axis* axis : Below()) {
    axis->SetBacklashFinished(true);
    axis->SetAxisStopRequested(false);
  }
  SetBacklashReleased(true, false);
  for (Axis* axis : TopMaster()->Below()) axis->SetFollowing(false);
  for (Axis* axis : Below()) {
    MotorDriver* driver = axis->GetMotorDriver();
    if (driver != nullptr && axis->GetDriverStatus() == DriverStatus::kAfterReset) driver->ClearError();
  }

  SetCompensationRunning(false);
  const bool compensation = IsCompensationMove();
  const bool zalar = GetZalarMove();
  const bool backlashMove = IsBacklashMove();
  if (compensation && !zalar && !backlashMove) {
    ApplyCompensation();
    ReleaseBacklashCompensationAxes();
    PrepareCompensationAxes();
    SetFollowingCompensationAxes();
    PlanBacklashCompensationAxes();
    NotifyCompensationAxes();
    for (Axis* axis : CompensationAxisList()) axis->SendBranchParameters();
  } else if (zalar && !compensation && !backlashMove && !IsContinuousMove()) {
    ApplyZalarCompensation();
    ReleaseBacklashZalarAxes();
    PrepareZalarAxes();
    SetFollowingZalarAxes();
    PlanBacklashZalarAxes();
    NotifyZalarAxes();
    SendZalarAxesParameters();
  }

  PlanBacklash(false);
  NotifyDependants();
  if (HasDependants()) {
    for (Axis* axis : Below()) axis->SetBranchMove(true);
  } else {
    SetBranchMove(false);
  }

  WaitUntilInSync(platform::TickCount());

  const int result = noSend ? 0 : SendBranchParameters();
  if (result == 0 && GetMotorDriver() != nullptr) {
    Zelmar::Thread::Stop();
    Run(true, true, ask);
    if (compensation && !zalar) RunCompensationAxes(ask);
    if (zalar && !compensation) RunZalarAxes(ask);
    Zelmar::Thread::Start();
  }
  if (result != 0) {
    for (Axis* axis : Below()) {
      if (axis != this) axis->RestoreFollowPosition();
    }
    for (Axis* dependant : Dependants()) dependant->RestoreSavedParametersBranch();
    SetCompensationRunning(false);
    ShowError("Can't run manipulator. Not all parameters are correct");
  }
  SetStartInProgress(false);
  SetMoveLoading(false);
  return result;
}

void Axis::WaitUntilInSync(uint32_t since, const std::function<bool()>& hopeless) {
  // The poll brings the controller back in sync; it cannot while this runs on the poll itself.
  if (GetMotorDriver() == nullptr || OnWorkerThread()) return;
  // Without a running poll no sync can come: the wait ends with it.
  auto inSync = [this, &hopeless] { return IsDriverInSync() || !IsRunning() || (hopeless && hopeless()); };
  if (platform::IsGuiThread()) {  // the windows go on being served (a worker's message box among them)
    const uint32_t waited = platform::TickCount() - since;
    if (waited < kSyncWaitMs) platform::WaitServingEvents(inSync, std::chrono::milliseconds(kSyncWaitMs - waited));
    return;
  }
  while (!inSync() && platform::TickCount() - since < kSyncWaitMs) platform::SleepMs(10);
}

int Axis::Run(bool top, bool recurse, const MoveAsk& ask) {
  int result = MotorDriver::kNotSupported;
  if (MotorDriver* driver = GetMotorDriver()) {
    const bool continuous = IsContinuousMove() && !(recurse && !top);
    if (continuous && HasDependants()) {
      ShowError("Can't make a continuous move because axis contains dependent axes");
    } else if (ConfirmMove() == platform::IDYES) {
      result = SendStart(driver, continuous, ask);
      NoteStartResult(result, ask);
    }
  }
  // A pause that came while this start went out paused it (its controller may be running the
  // move): the pause stays for the resume to find. It may have marked the axis before it stopped
  // it: the mark's own number tells.
  if (!ask.StoppedSince(std::max(GetLastStop(), Read(pausedAt_)))) SetPaused(false);
  if (recurse) {
    for (Axis* dependant : Dependants()) dependant->Run(false, true, ask);
  }
  return result;
}

void Axis::NoteStartResult(int result, const MoveAsk& ask) {
  if (result == MotorDriver::kDone) return ask.NoteStart(this, true);
  if (ask.Withdrawn() || ask.StoppedSince(GetLastStop())) return;  // held back: nothing failed
  ask.NoteStart(this, false);
  {
    platform::NoticesWithoutWaiting notices;  // the move's other starts go on while it is on screen
    ReportDriverError("Can't start axis " + NameCopy(), result);
  }
  for (Axis* axis : TopMaster()->Below())
    if (!axis->IsPaused()) axis->StopReaction(false);
}

void Axis::NoteStop(MotorDriver* driver) {
  // Waits for a checked start on its way to this controller, its first exchange at most: the stop
  // then follows it on the line. A start still being re-sent to a silent controller does not hold
  // the stop up; it finds the stop numbered when it returns and stops its axis again.
  const std::chrono::milliseconds bound =
      driver != nullptr ? driver->ExchangeBound() : MotorDriver::kExchangeBoundFallback;
  std::unique_lock<std::mutex> lock(startStopMutex_);
  startSent_.wait_for(lock, bound, [this] { return startsOnTheirWay_ == 0; });
  lastStop_ = StopSequence::Next();
}

int Axis::SendStart(MotorDriver* driver, bool continuous, const MoveAsk& ask) {
  // A stop still owed to the controller goes before any start; unanswered, nothing starts.
  if (!StopTogether::PayOwed(*this, driver)) return MotorDriver::kNoAnswer;
  const bool checked = ask.Checked();
  {
    std::lock_guard<std::mutex> lock(startStopMutex_);
    if (!ask.Admit(GetLastStop())) return MotorDriver::kWrongState;  // stopped since the move was asked
    if (checked) ++startsOnTheirWay_;
  }
  {
    Zelmar::ObjectGuard guard(this);
    ++startsBegun_;  // before the command: the controller may move from the moment it goes
  }
  const int result = continuous ? driver->StartContinuous() : driver->Start();
  if (checked) {
    bool overtaken = false;
    {
      std::lock_guard<std::mutex> lock(startStopMutex_);
      --startsOnTheirWay_;
      overtaken = ask.StoppedSince(GetLastStop());
    }
    startSent_.notify_all();
    // A stop that did not wait for this start (re-sent to a slow controller) may have reached the
    // controller before it: the axis is stopped again, or the stop stays owed.
    if (overtaken) {
      driver->OweStop(true);
      StopTogether::PayOwed(*this, driver);
    }
  }
  Zelmar::ObjectGuard guard(this);
  ++startsSent_;  // a reading begun from now on is the controller's answer to it
  return result;
}

unsigned Axis::GetStartsBegun() { return Read(startsBegun_); }

void Axis::NoteStopUnanswered() {
  {
    Zelmar::ObjectGuard guard(this);
    if (driverStatus_ != DriverStatus::kNoCommunication) SetDriverStatus(DriverStatus::kNoCommunication);
    reinitNeeded_ = true;
    driverInSync_ = false;
  }
  SetDriverMoving(-1);
  SetState(kNoCommunication);
}

int Axis::Stop(bool pause) {
  // The branch's controllers are told together: a silent one holds up another's stop at most by its
  // try on a shared line.
  return StopTogether::Stop(Below(), pause).front();
}

int Axis::StopController(bool pause, MotorDriver* driver, const StopSender& send) {
  NoteStop(driver);  // before the command: a calibration that sees the axis at rest knows why
  if (!pause) SetAxisStopRequested(true);
  int result = MotorDriver::kWrongState;
  if (driver != nullptr) {
    const bool continuous = IsContinuousMove();
    const bool stopDcc = GetFlagStopDcc();
    const int state = GetState();
    const bool decelerate = continuous && stopDcc && !IsDecelerating() && state != kBacklashMoving;
    result = send(driver, !decelerate);
    if (state == kMoving && continuous && stopDcc) SetDecelerating(true);
    if (result == MotorDriver::kDone && !pause) SetPaused(false);
  }
  return result;
}

int Axis::Pause() {
  MotorDriver* driver = GetMotorDriver();
  SetAxisStopRequested(false);
  if (driver == nullptr || GetDriverStatus() != DriverStatus::kMoving) {
    NoteStop(driver);
    return MotorDriver::kWrongState;
  }
  // As a group pause pauses it: owed while unanswered, and never behind another stop's re-sends.
  const int result = StopTogether::Stop({this}, true).front();
  if (result != MotorDriver::kDone) {
    ReportDriverError("Can't Stop Motor", result);
  } else {
    SetPaused(true);
  }
  return result;
}

int Axis::Resume() {
  SetAxisStopRequested(false);
  // The move is asked for again: its dependants still to start after it are no longer held back.
  if (IsStartDependentsAfterMove()) SetStartDependentsAfterMove(true);
  MotorDriver* driver = GetMotorDriver();
  if (!IsPaused() || IsContinuousMove() || driver == nullptr) return MotorDriver::kWrongState;
  const int result =
      ConfirmMove() == platform::IDYES ? SendStart(driver, false, MoveAsk::Unchecked()) : MotorDriver::kWrongState;
  if (result != MotorDriver::kDone) {
    ReportDriverError("Can't Run Motor", result);
  } else {
    SetPaused(false);
  }
  return result;
}

void Axis::ClearBranchPause() {
  for (Axis* axis : TopMaster()->Below()) axis->SetPaused(false);
}

bool Axis::NeedsMove() {
  return !(std::fabs(GetPosition(true) - GetTargetPosition(true)) < 0.001 && !IsContinuousMove());
}

void Axis::StartAutoCalibration() {
  if (MotorDriver* driver = GetMotorDriver()) driver->Calibrate(GetCalibrationType());
}

void Axis::Abort() {
  if (!IsContinuousMove()) StopReaction(true);
  if (IsBacklashDone() && !IsBacklashPlanned()) SetMoveCompleted(true);
}
