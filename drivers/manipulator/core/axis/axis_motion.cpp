// Motion commands of one axis and its branch: start, run, stop, pause, resume.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/move_confirmation.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

namespace {

std::atomic<uint64_t> g_stopSequence{0};

// The innermost StartGuard of this thread.
thread_local bool t_guarded = false;
thread_local uint64_t t_since = 0;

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
  const uint64_t stopsBefore = LatestStop();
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
    {
      const StartGuard guard(stopsBefore);
      Run(true, true);
      if (compensation && !zalar) RunCompensationAxes();
      if (zalar && !compensation) RunZalarAxes();
    }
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

int Axis::Run(bool top, bool recurse) {
  int result = MotorDriver::kNotSupported;
  if (MotorDriver* driver = GetMotorDriver()) {
    if (!IsContinuousMove() || (recurse && !top)) {
      if (ConfirmMove() == platform::IDYES) result = SendStart(driver, false);
    } else if (HasDependants()) {
      ShowError("Can't make a continuous move because axis contains dependent axes");
    } else if (ConfirmMove() == platform::IDYES) {
      result = SendStart(driver, true);
    }
  }
  SetPaused(false);
  if (recurse) {
    for (Axis* dependant : Dependants()) dependant->Run(false, true);
  }
  return result;
}

uint64_t Axis::LatestStop() { return g_stopSequence.load(); }

Axis::StartGuard::StartGuard(uint64_t since) : wasActive_(t_guarded), previous_(t_since) {
  // Inside a run asked for earlier (a calibration's step), the earlier request's stops count too.
  t_since = t_guarded ? std::min(t_since, since) : since;
  t_guarded = true;
}

Axis::StartGuard::~StartGuard() {
  t_guarded = wasActive_;
  t_since = previous_;
}

bool Axis::StartGuard::Active(uint64_t* since) {
  if (t_guarded && since != nullptr) *since = t_since;
  return t_guarded;
}

// One exchange with the controller: how long a stop waits for a guarded start on its way.
std::chrono::milliseconds Axis::StartExchangeBound() {
  MotorDriver* driver = GetMotorDriver();
  QSDSerialProtocol* protocol = driver != nullptr ? driver->GetSerialProtocol() : nullptr;
  return std::chrono::milliseconds((protocol != nullptr ? protocol->GetProtocolTimeOut() : 1000) + 50);
}

void Axis::NoteStop() {
  // Waits for a guarded start on its way to this controller, its first exchange at most: the stop
  // then follows it on the line. A start still being re-sent to a silent controller does not hold
  // the stop up; it finds the stop numbered when it returns and stops its axis again.
  const std::chrono::milliseconds bound = StartExchangeBound();
  std::unique_lock<std::mutex> lock(startStopMutex_);
  startSent_.wait_for(lock, bound, [this] { return startsOnTheirWay_ == 0; });
  lastStop_ = ++g_stopSequence;
}

int Axis::SendStart(MotorDriver* driver, bool continuous) {
  // A stop still owed to the controller goes before any start; unanswered, nothing starts.
  bool owedPlain = false;
  if (driver->IsStopOwed(&owedPlain)) {
    if (driver->StopOnce(owedPlain) == MotorDriver::kNoAnswer) return MotorDriver::kNoAnswer;
    driver->SettleStop(owedPlain);
  }
  uint64_t since = 0;
  const bool guarded = StartGuard::Active(&since);
  if (guarded) {
    std::lock_guard<std::mutex> lock(startStopMutex_);
    if (StoppedSince(since)) return MotorDriver::kWrongState;  // the run that asked was stopped
    ++startsOnTheirWay_;
  }
  {
    Zelmar::ObjectGuard guard(this);
    ++startsBegun_;  // before the command: the controller may move from the moment it goes
  }
  const int result = continuous ? driver->StartContinuous() : driver->Start();
  if (guarded) {
    bool overtaken = false;
    {
      std::lock_guard<std::mutex> lock(startStopMutex_);
      --startsOnTheirWay_;
      overtaken = StoppedSince(since);
    }
    startSent_.notify_all();
    // A stop that did not wait for this start (re-sent to a slow controller) may have reached the
    // controller before it: the axis is stopped again, or the stop stays owed.
    if (overtaken && driver->StopOnce(true) == MotorDriver::kNoAnswer) driver->OweStop(true);
  }
  Zelmar::ObjectGuard guard(this);
  ++startsSent_;  // a reading begun from now on is the controller's answer to it
  return result;
}

int Axis::Stop(bool pause) {
  // The branch's controllers are told together: a silent one holds up another's stop at most by its
  // try on a shared line.
  return StopTogether::Stop(Below(), pause).front();
}

int Axis::StopController(bool pause, MotorDriver* driver, const StopSender& send) {
  NoteStop();  // before the command: a calibration that sees the axis at rest knows why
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
  NoteStop();
  SetAxisStopRequested(false);
  MotorDriver* driver = GetMotorDriver();
  if (driver == nullptr || GetDriverStatus() != DriverStatus::kMoving) return MotorDriver::kWrongState;
  const int result = driver->Stop(!(IsContinuousMove() && GetFlagStopDcc()));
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
  const int result = ConfirmMove() == platform::IDYES ? SendStart(driver, false) : MotorDriver::kWrongState;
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
