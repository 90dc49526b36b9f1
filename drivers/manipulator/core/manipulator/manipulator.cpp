#include "drivers/manipulator/core/manipulator/manipulator.h"

#include <cmath>

#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/axis/travel_rules.h"
#include "drivers/manipulator/core/manipulator/move_request_check.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/transport/com_port.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/named_mutex.h"

namespace {

constexpr double kSamePosition = 0.001;

// A motion this program made: one of its starts, or a calibration run. A motion found under way
// when the program started (a move of a program before it) has neither: its target is the one the
// controller holds from then, which no one here set and no window shows.
bool IsOwnMotion(Axis* axis) { return axis->GetStartsBegun() != 0 || axis->IsCalibrationInProgress(); }

}  // namespace

Manipulator::Manipulator() : Zelmar::Thread(nullptr), frame_(std::make_unique<Zelmar::Frame>()) {
  SetName("Manipulator");
  auto* prototype = new Zelmar::COMPort();
  prototype->SetName("COM#");
  frame_->ContainObject(prototype);
  Zelmar::Frame::SetShared(frame_.get());
}

Manipulator::~Manipulator() {
  Zelmar::Thread::Stop();
  WaitFor(1);
  server_.Stop();
  // The axes poll through ports of the shared frame: they end before the frame goes. A calibration
  // run moves its axis's dependants too: every run ends before the first axis goes. The stops still
  // re-sent to silent controllers end together, not one axis after the other.
  ForEachAxis([](Axis* axis) { axis->Retire(); });
  ForEachAxis([](Axis* axis) { StopTogether::Abandon(axis->GetMotorDriver()); });
  StopThreads();
  ForEachAxis([](Axis* axis) { axis->EndCalibration(); });
  DeleteObject(nullptr);
  if (Zelmar::Frame::Shared() == frame_.get()) Zelmar::Frame::SetShared(nullptr);
  frame_.reset();
  ReleaseInstanceMutex();
}

// --- observer subject ---

void Manipulator::Attach(Observer* observer) { Podmiot::Attach(observer); }
void Manipulator::Detach(Observer* observer) { Podmiot::Detach(observer); }
void Manipulator::Notify(Parameters parameters) { Podmiot::Notify(std::move(parameters)); }

void Manipulator::NotifyCaption() {
  Parameters p;
  p.Code = Parameters::kCaption;
  p.Text = GetApplicationName() + " - " + GetConfigPath();
  Notify(p);
}

// --- threads and axes ---

void Manipulator::StartThreads() {
  Zelmar::Thread::Start();
  ForEachAxis([](Axis* axis) { axis->StartPolling(); });
}

void Manipulator::StopThreads() {
  Zelmar::Thread::Stop();
  WaitFor(1);
  // Every poll is told before any is waited for: one held by a silent controller ends beside the
  // others, not after them.
  ForEachAxis([](Axis* axis) { axis->Zelmar::Thread::Stop(); });
  ForEachAxis([](Axis* axis) { axis->StopPolling(); });
}

int Manipulator::AxisCount() { return GetContainedObjectList()->Count(); }

Axis* Manipulator::GetAxis(int index) {
  auto* list = GetContainedObjectList();
  // Axes are only appended while others walk the list, so a counted index stays valid.
  if (index < 0 || index >= list->Count()) return nullptr;
  return dynamic_cast<Axis*>(list->Get(index));
}

void Manipulator::AddAxis(Axis* axis) {
  if (axis != nullptr) ContainObject(axis);
}

bool Manipulator::DeleteAxis(Axis* axis, std::chrono::milliseconds timeout) {
  if (axis == nullptr || !GetContainedObjectList()->Contains(axis)) return false;
  // Only tried, never queued for: a reader that waits on the GUI thread (which this wait serves)
  // is never held up behind us.
  std::unique_lock<std::shared_mutex> hold(axesGuard_, std::defer_lock);
  if (!platform::WaitServingEvents([&hold] { return hold.owns_lock() || hold.try_lock(); }, timeout)) return false;
  // From here on windows that fire while the axis is taken apart (its thread is joined serving
  // events) find its life token expired.
  axis->Retire();
  DeleteObject(axis);
  return true;
}

Axis* Manipulator::FindAxisByName(const AnsiString& name) {
  Axis* found = nullptr;
  ForEachAxis([&](Axis* axis) {
    if (found == nullptr && name == axis->NameCopy()) found = axis;
  });
  return found;
}

// --- state ---

void Manipulator::Together::Add(Axis* axis, int s) {
  ++axes;
  // An axis whose motion is not known counts as moving, never as done: a start no reading has
  // come back from, a silence that began in motion, a stop unconfirmed.
  const bool mayMove = axis->Motion().MayMove();
  moving = moving || mayMove;
  if ((s == Axis::kFinished || s == Axis::kStopped) && axis->IsMoveCompleted() && !mayMove) ++done;
  noCommunication = noCommunication || s == Axis::kNoCommunication || s == Axis::kLocked;
  error = error || s == Axis::kError;
}

Manipulator::Together Manipulator::AxesTogether() {
  Together t;
  ForEachAxis([&t](Axis* axis) { t.Add(axis, axis->GetState()); });
  return t;
}

int Manipulator::GetState() {
  // The poll's rules over what the axes say now: between two polls the last one's state may
  // already be over (a load's axes not heard from yet, a move just asked for). Where no rule
  // applies, the state stays what the poll made it.
  const Together t = AxesTogether();
  int state = Read(state_);
  if (t.noCommunication && !t.moving && !t.error) state = kNoCommunication;
  if (t.moving) state = kMoving;
  if (t.done == t.axes) state = kAtRest;
  if (t.error) state = kError;
  return state;
}
bool Manipulator::IsMoveEnded() { return Read(moveEnded_); }
bool Manipulator::IsPausedFlag() { return Read(paused_); }
void Manipulator::SetPaused(bool paused) { Write(paused_, paused); }

void Manipulator::SetState(int state) {
  Zelmar::ObjectGuard guard(this);
  if (state_ == kMoving && state != kMoving) moveEnded_ = true;
  state_ = state;
}

void Manipulator::Poll() {
  if (!Rest(10)) return;  // a stop ends the rest and the step
  const int count = AxisCount();
  Together t;
  bool halt = false, compensationRunning = false;
  int errors = 0, servoErrors = 0;
  const AnsiString tetaName = GetCompensationTetaName();
  for (int i = 0; i < count; ++i) {
    Axis* axis = GetAxis(i);
    if (axis == nullptr) continue;
    const int s = axis->GetState();
    t.Add(axis, s);
    if (s == Axis::kError) {
      ++errors;
      MotorDriver* driver = axis->GetMotorDriver();
      if (driver != nullptr && ServoStatus::IsTolerable(driver->ReadServoStatus())) ++servoErrors;
    }
    if (axis->IsHalt()) halt = true;
    if (!tetaName.empty() && tetaName == axis->NameCopy() && axis->IsCompensationRunning()) compensationRunning = true;
  }
  if (t.noCommunication && !t.moving && !t.error) {
    SetState(kNoCommunication);
    Write(moveEnded_, false);
  }
  if (t.moving) SetState(kMoving);
  if (t.done == count) {
    SetState(kAtRest);
    Write(moveEnded_, false);
  }
  if (t.error) SetState(kError);

  if (Read(state_) == kError && IsMoveEnded() && errors != servoErrors) {
    StopAll(false);
    Write(moveEnded_, false);
    platform::MessageBox(nullptr, "Error has occurred in the manipulator. The movement was stoped", "Error",
                         platform::MB_ICONERROR);
  }
  CheckCompensationComplete();
  if (halt && compensationRunning) {
    const AnsiString xName = GetCompensationXName(), yName = GetCompensationYName();
    const bool paused = IsPausedFlag();
    ForEachAxis([&](Axis* axis) {
      const AnsiString name = axis->NameCopy();
      if (name != tetaName && name != xName && name != yName) return;
      axis->SetHalt(false);
      StopAxis(axis, paused);
      if (name == tetaName && !axis->IsPaused()) axis->SetCompensationRunning(false);
    });
  }
}

// --- motion ---

void Manipulator::StopAxis(Axis* axis, bool pause) { axis->Stop(pause); }

bool Manipulator::StartAxis(Axis* axis) {
  const MoveAsk ask;  // asked before the checks, which may wait for the axis
  if (!MoveRequestCheck::Accept(Refusals({axis}))) return false;
  // Done only when the controllers took the starts: a start one did not take was reported by the
  // axis, and the move is not started.
  return axis->StartMove(false, true, ask) == 0 && !ask.StartFailed();
}

std::vector<AnsiString> Manipulator::Refusals(const std::vector<Axis*>& axes) {
  std::vector<AnsiString> refusals;
  for (Axis* axis : axes) {
    AnsiString refusal = MoveRequestCheck::MoveRefusal(axis);
    if (!refusal.empty()) refusals.push_back(std::move(refusal));
  }
  return refusals;
}

// Asked now, before anything that may wait (an axis's lock, the sync).
bool Manipulator::Run() { return Run(MoveAsk()); }

bool Manipulator::Run(const MoveAsk& ask) {
  // A group stop since the run was asked, or its withdrawal, ends it (its waits too); each start
  // checks its own axis's stops as well.
  auto stopped = [&] { return GroupStoppedSince(ask.AskedAt()) || ask.Withdrawn(); };
  std::vector<Axis*> axes;
  ForEachAxis([&](Axis* axis) { axes.push_back(axis); });
  if (!MoveRequestCheck::Accept(Refusals(axes))) return false;  // before anything is prepared
  bool banned = false;
  ForEachAxis([&](Axis* axis) {
    if (axis->IsContinuousMove() && (axis->IsCompensationMove() || axis->HasDependants())) banned = true;
  });
  if (banned) {
    platform::MessageBox(nullptr,
                         "Can't run manipulator. One of the axis is banned movement mode (compensation , zalar or "
                         "dependency) for a continous type",
                         "Error movment", platform::MB_ICONERROR);
    return false;
  }
  // A controller still being set up (after a load) would take its counters' reset for the target
  // sent before it: the axes that move, and those that follow them, are in sync first, as a single
  // axis's start has them.
  const uint32_t since = platform::TickCount();
  // A controller that restarted is taken back first, as every start takes it: its error cleared,
  // its calibration gone. Its poll then sends it its settings and sets its counters back into
  // range, which is the sync waited for below. It is sent this run's target too, so it is waited
  // for whether it moves or not.
  const std::vector<ResetTakenBack> resets = TakeBackResets();
  for (const ResetTakenBack& reset : resets) {
    if (stopped()) break;
    reset.axis->WaitUntilInSync(since, [&] { return reset.Hopeless() || stopped(); });
  }
  // One that did not come back into service refuses the move now, rather than have it start
  // on its own later.
  std::vector<AnsiString> notBack;
  for (const ResetTakenBack& reset : resets)
    if (!reset.axis->IsDriverInSync()) notBack.push_back(reset.Refusal());
  if (!stopped() && !MoveRequestCheck::Accept(notBack)) return false;
  // A controller that owes a stop takes nothing else until it answers: waiting for it would only
  // put off the refusal its parameters get at once.
  ForEachAxis([&](Axis* axis) {
    if (!axis->NeedsMove() || stopped()) return;
    for (Axis* moved : axis->Below())
      moved->WaitUntilInSync(since, [&] { return stopped() || moved->Motion().why == KnownMotion::Why::kStopUnconfirmed; });
  });
  if (stopped()) return true;  // stopped before it prepared anything: nothing of it moves
  ForEachAxis([](Axis* axis) { axis->SetMoveLoading(true); });
  ForEachAxis([](Axis* axis) { axis->SetCompensationRunning(false); });
  ForEachAxis([](Axis* axis) { axis->SetBacklashOffset(0.0); });
  ForEachAxis([](Axis* axis) { axis->SetBacklashFinished(true); });
  ForEachAxis([](Axis* axis) { axis->SetAxisStopRequested(false); });
  ForEachAxis([](Axis* axis) { axis->SetBacklashReleased(true, false); });
  ForEachAxis([](Axis* axis) {
    if (axis->IsCompensationMove()) axis->ApplyCompensation();
  });
  ForEachAxis([](Axis* axis) { axis->ApplyZalarCompensation(); });
  ForEachAxis([](Axis* axis) {
    if (!axis->HasMasters()) axis->PlanBacklash(false);
  });
  ForEachAxis([](Axis* axis) { axis->SetFollowing(false); });
  ForEachAxis([](Axis* axis) {
    MotorDriver* driver = axis->GetMotorDriver();
    if (driver != nullptr && axis->GetDriverStatus() == DriverStatus::kAfterReset) {
      driver->ClearError();
      axis->SetCalibrated(false);
    }
  });
  ForEachAxis([](Axis* axis) {
    const bool still = std::fabs(axis->GetTargetPosition(true) - axis->GetPosition(true)) < kSamePosition;
    axis->SetMoveCompleted(still && !axis->IsContinuousMove());
  });
  ForEachAxis([](Axis* axis) {
    if (!axis->HasMasters()) axis->Zelmar::Object::Notify(axis);  // its dependants follow
  });
  int refused = 0;
  ForEachAxis([&](Axis* top) {
    if (top->HasMasters()) return;
    const int failures = top->SendBranchParameters();
    if (failures == 0) return;
    refused += failures < 0 ? -failures : failures;
    ForEachAxis([&](Axis* axis) {
      if (axis->TopMaster() == top && !axis->IsPaused()) axis->StopReaction(false);
    });
  });
  bool result = refused == 0;
  if (!result) {
    platform::MessageBox(nullptr, "Can't run manipulator. Not all parameters are correct", "Error",
                         platform::MB_ICONERROR);
    ForEachAxis([](Axis* axis) {
      axis->SetCompensationRunning(false);
      axis->SetMoveCompleted(true);
    });
    ForEachAxis([](Axis* axis) {
      if (axis->HasMasters()) axis->RestoreFollowPosition();
    });
    // The dependants get back what they had before they followed; a master keeps its own.
    ForEachAxis([](Axis* axis) {
      if (!axis->HasMasters() && axis->HasDependants()) axis->RestoreDependantsAfterFollowing();
    });
  } else {
    ForEachAxis([](Axis* axis) { axis->SetBranchMove(axis->HasMasters() || axis->HasDependants()); });
    // A stop that came while the parameters went out (a silent controller takes seconds) ends the
    // run here: no axis is started after it. Each start checks its axis against the ask in one step
    // with the start, so a stop that has returned is never followed by a start of this run. The ask
    // keeps which axes the run moves and which of its starts were taken; a start a controller did
    // not take is reported by its axis and fails the run, the others still go.
    ForEachAxis([&](Axis* axis) {
      if (axis->NeedsMove()) ask.Expect(axis);
    });
    ForEachAxis([&](Axis* axis) {
      if (!axis->HasMasters() && !stopped()) axis->Run(true, true, ask);
    });
    ask.EndStarts();
    if (ask.StartFailed()) result = false;
    ForEachAxis([&](Axis* axis) {
      if (axis->HasMasters() || stopped()) return;
      if (std::fabs(axis->GetTargetPosition(true) - axis->GetPosition(true)) < kSamePosition) return;
      startTimer_.SetLimit(200);
      startTimer_.Start();
      while (!axis->HasStartedMoving() && !startTimer_.IsElapsed() && !stopped()) platform::SleepMs(1);
      startTimer_.Stop();
    });
    ForEachAxis([&](Axis* axis) { axis->SetStartDependentsAfterMove(!axis->HasMasters(), ask.AskedAt()); });
    // A pause that came while this run started its axes (it runs off the window's thread) keeps
    // its marks, or Resume would find nothing to resume.
    if (!stopped()) ForEachAxis([](Axis* axis) { axis->SetPausedFlag(false); });
  }
  ForEachAxis([](Axis* axis) { axis->SetMoveLoading(false); });
  return result;
}

std::vector<Manipulator::ResetTakenBack> Manipulator::TakeBackResets() {
  std::vector<ResetTakenBack> resets;
  ForEachAxis([&](Axis* axis) {
    MotorDriver* driver = axis->GetMotorDriver();
    if (driver == nullptr || axis->GetDriverStatus() != DriverStatus::kAfterReset) return;
    const unsigned reads = axis->GetStatusReadCount();
    const int cleared = driver->ClearError();
    axis->SetCalibrated(false);
    resets.push_back({axis, reads, cleared});
  });
  return resets;
}

bool Manipulator::ResetTakenBack::Hopeless() const {
  if (cleared == MotorDriver::kNoAnswer) return true;
  // Readings after the clear (the first may have begun before it, the next may still tell the
  // reset) still out of service: the controller is not coming back by itself.
  return axis->GetStatusReadCount() - readsBefore >= 3 && DriverStatus::IsOutOfService(axis->GetDriverStatus());
}

AnsiString Manipulator::ResetTakenBack::Refusal() const {
  const int status = cleared == MotorDriver::kNoAnswer ? DriverStatus::kNoCommunication : axis->GetDriverStatus();
  return "Can't move axis " + axis->NameCopy() + ": its controller was reset and is not ready again (" +
         axis->StatusText(status) + ")";
}

std::vector<AnsiString> Manipulator::MoveAllRequests(const double* targets, const double* velocities,
                                                     std::vector<AxisRequest>* requests) {
  std::vector<AnsiString> refusals;
  const int n = AxisCount();
  for (int i = 0; i < n; ++i) {
    Axis* axis = GetAxis(i);
    if (axis == nullptr) continue;
    double target = targets[i];
    // A position in the range reached the shorter way, by the rule the move windows use.
    if (axis->GetShorterRoad() && dynamic_cast<RotatoricAxis*>(axis) != nullptr)
      target = axis->GetPosition(true) + TravelRules::ShorterDistance(axis->GetPosition(false), targets[i],
                                                                      axis->GetMinPosition(), axis->GetMaxPosition());
    const double velocity = velocities[i] == 0.0 ? 1.0 : velocities[i];
    for (AnsiString refusal : {MoveRequestCheck::TargetRefusal(axis, target), MoveRequestCheck::VelocityRefusal(axis, velocity)})
      if (!refusal.empty()) refusals.push_back(std::move(refusal));
    requests->push_back({axis, target, velocity});
  }
  return refusals;
}

bool Manipulator::AcceptsMoveAll(const double* targets, const double* velocities) {
  if (targets == nullptr || velocities == nullptr) return false;
  std::vector<AxisRequest> requests;
  return MoveRequestCheck::Accept(MoveAllRequests(targets, velocities, &requests));
}

// Asked now, before the checks and the targets' lock.
bool Manipulator::MoveAll(const double* targets, const double* velocities) {
  return MoveAll(targets, velocities, MoveAsk());
}

bool Manipulator::MoveAll(const double* targets, const double* velocities, const MoveAsk& ask) {
  if (targets == nullptr || velocities == nullptr) return false;
  // Every axis's target and velocity are checked before any is stored: a refused request leaves
  // every axis as it was. The refusal is told with no lock held.
  std::vector<AxisRequest> requests;
  if (!MoveRequestCheck::Accept(MoveAllRequests(targets, velocities, &requests))) return false;
  // A target is a place to go: an axis left in continuous mode (by its window's panel) moves to it
  // and stops there.
  for (const AxisRequest& r : requests)
    if (r.axis->IsContinuousMove()) r.axis->SetContinuousMove(false);
  {
    // Locked while the targets are set, so concurrent moves never mix their targets; not across
    // the run, which may ask the user on the GUI thread (whose timer reads this manipulator).
    Zelmar::ObjectGuard guard(this);
    for (const AxisRequest& r : requests) {
      r.axis->SetTargetPosition(r.target);
      r.axis->SetVelocity(MoveRequestCheck::ClampVelocity(r.axis, r.velocity));
    }
  }
  return Run(ask);
}

void Manipulator::StopAll(bool pause) {
  lastGroupStop_ = StopSequence::Next();  // a run still starting its axes starts no more
  // An axis whose motion is not known (started a moment ago and not read back since, say) is paused
  // as well: its controller may be running the move, and Resume must find it. A motion found under
  // way is stopped, not paused: a resume would send it on to a target nobody here set.
  ForEachAxis([&](Axis* axis) { axis->SetPausedFlag(pause && axis->Motion().OwnMoveLeft() && IsOwnMotion(axis)); });
  SetPaused(pause);
  ForEachAxis([&](Axis* axis) { axis->SetAxisStopRequested(!pause); });
  std::vector<Axis*> axes;
  ForEachAxis([&](Axis* axis) {
    axis->SetDecelerating(false);
    axes.push_back(axis);
  });
  StopTogether::Stop(axes, pause);
}

void Manipulator::PauseAll() {
  SetPaused(true);
  StopAll(true);
}

void Manipulator::ResumeAll() {
  SetPaused(false);
  // An axis at rest during the pause is sent where it stands, so that it does not move. A paused
  // axis is sent its own target again: a controller set up again during the pause (it went silent,
  // or restarted) had its counters set, and with them its target.
  ForEachAxis([](Axis* axis) {
    MotorDriver* driver = axis->GetMotorDriver();
    if (driver == nullptr || (axis->IsPaused() && axis->IsContinuousMove())) return;
    int steps = 0;
    const double to = axis->IsPaused() ? axis->GetTargetPosition(true) : axis->GetPosition(true);
    if (axis->ToSteps(to, &steps) == 0) driver->SetSteps(steps);
  });
  ForEachAxis([](Axis* axis) {
    if (axis->HasDependants() && axis->IsPaused()) {
      axis->SetBranchMove(true);
    } else {
      // Every other axis, one with dependants that was not paused included, takes its first
      // master's paused flag.
      auto* list = axis->GetConnectedToObjectList();
      auto* master = dynamic_cast<Axis*>(list->Count() > 0 ? list->Get(0) : nullptr);
      axis->SetBranchMove(master != nullptr && master->IsPaused());
    }
  });
  // Resuming asks for the paused moves again: the dependants still to start after them are no
  // longer held back by the pause.
  ForEachAxis([](Axis* axis) {
    if (axis->IsStartDependentsAfterMove()) axis->SetStartDependentsAfterMove(true);
  });
  // A resume asks for no new move: its starts go whatever stops came since the pause.
  const MoveAsk resume = MoveAsk::Unchecked();
  ForEachAxis([&](Axis* axis) {
    if (!axis->HasMasters() && axis->IsPaused()) axis->Run(true, true, resume);
  });
  ForEachAxis([](Axis* axis) { axis->SetPausedFlag(false); });
}

void Manipulator::AbortAll() {
  ForEachAxis([](Axis* axis) { axis->Abort(); });
}

bool Manipulator::IsMoving() {
  bool moving = false;
  ForEachAxis([&](Axis* axis) { moving = moving || axis->Motion().MayMove(); });
  return moving;
}

bool Manipulator::IsPaused() {
  bool paused = false;
  ForEachAxis([&](Axis* axis) { paused = paused || axis->IsPaused(); });
  return paused;
}

void Manipulator::SetSkipMoveConfirmation(bool skip) {
  ForEachAxis([&](Axis* axis) { axis->SetSkipConfirmation(skip); });
}

void Manipulator::SetMagneticSilence(bool on) {
  // Each axis saves and restores its own driver's current.
  ForEachAxis([&](Axis* axis) { axis->SetMagneticSilence(on); });
}

// --- settings ---

AnsiString Manipulator::GetCompensationXName() { return Read(compensationXName_); }
void Manipulator::SetCompensationXName(const AnsiString& name) { Write(compensationXName_, name); }
AnsiString Manipulator::GetCompensationYName() { return Read(compensationYName_); }
void Manipulator::SetCompensationYName(const AnsiString& name) { Write(compensationYName_, name); }
AnsiString Manipulator::GetCompensationTetaName() { return Read(compensationTetaName_); }
void Manipulator::SetCompensationTetaName(const AnsiString& name) { Write(compensationTetaName_, name); }
bool Manipulator::GetModeCompensation() { return Read(isModeCompensation_); }
void Manipulator::SetModeCompensation(bool on) { Write(isModeCompensation_, on); }
bool Manipulator::GetMoveCompensation() { return Read(moveCompensation_); }
void Manipulator::SetMoveCompensation(bool on) {
  Write(moveCompensation_, on);
  if (Axis* main = GetCompensationMainAxis()) main->SetCompensationMove(on);
}
void Manipulator::SetCompensationX0(double v) { Write(compensationX0_, v); }
void Manipulator::SetCompensationY0(double v) { Write(compensationY0_, v); }
void Manipulator::SetCompensationTeta0(double v) { Write(compensationTeta0_, v); }
double Manipulator::GetCompensationX0() { return Read(compensationX0_); }
double Manipulator::GetCompensationY0() { return Read(compensationY0_); }
double Manipulator::GetCompensationTeta0() { return Read(compensationTeta0_); }
void Manipulator::SetSimpleThiskness(double v) {
  Write(simpleThiskness_, v);
  if (Axis* main = GetCompensationMainAxis()) main->SetSimpleThiskness(v);
}
double Manipulator::GetSimpleThiskness() { return Read(simpleThiskness_); }
bool Manipulator::IsCompensationComplete() { return Read(compensationComplete_); }

Axis* Manipulator::GetCompensationMainAxis() { return FindAxisByName(GetCompensationTetaName()); }

void Manipulator::UpdateCompensationLinks() {
  Axis* main = GetCompensationMainAxis();
  if (main == nullptr) return;
  main->ClearCompensationAxes();
  const AnsiString xName = GetCompensationXName(), yName = GetCompensationYName();
  const bool move = GetMoveCompensation();
  const double radius = GetSimpleThiskness();
  ForEachAxis([&](Axis* axis) {
    main->SetCompensationMove(move);
    main->SetSimpleThiskness(radius);
    const AnsiString name = axis->NameCopy();
    if (name == xName) main->AddCompensationAxis(axis, Axis::kCompensationX);
    if (name == yName) main->AddCompensationAxis(axis, Axis::kCompensationY);
  });
}

void Manipulator::SetCompensationMainAxis(const AnsiString& name) {
  if (Axis* main = GetCompensationMainAxis()) main->ClearCompensationAxes();
  SetCompensationTetaName(name);
  UpdateCompensationLinks();
}

void Manipulator::SetCompensationAxis(Axis* axis, int kind) {
  const AnsiString name = axis != nullptr ? AnsiString(axis->GetName()) : AnsiString();
  if (Axis* main = GetCompensationMainAxis()) main->SetCompensationAxisOfKind(axis, kind);
  if (kind == Axis::kCompensationX) SetCompensationXName(name);
  if (kind == Axis::kCompensationY) SetCompensationYName(name);
}

void Manipulator::RemoveCompensatedAxis(Axis* axis) {
  if (Axis* main = GetCompensationMainAxis()) main->RemoveCompensationAxis(axis);
}

void Manipulator::CheckCompensationComplete() {
  bool complete = false;
  if (GetCompensationMainAxis() != nullptr) {
    const AnsiString x = GetCompensationXName(), y = GetCompensationYName();
    int named = 0;
    ForEachAxis([&](Axis* axis) {
      const AnsiString name = axis->NameCopy();
      if (name == x) ++named;
      if (name == y) ++named;
    });
    complete = named == 2;
  }
  Write(compensationComplete_, complete);
}

void Manipulator::UpdateZalarAxes() {
  ForEachAxis([&](Axis* axis) {
    axis->ClearZalarAxes();
    ForEachAxis([&](Axis* other) {
      const int role = other->GetZalarTypeAxis();
      if (role == Axis::kZalarX || role == Axis::kZalarY || role == Axis::kZalarZ) axis->AddZalarAxis(other);
    });
  });
}

void Manipulator::SetZalarMove(bool on) {
  zalarMove_ = on;
  ForEachAxis([on](Axis* axis) { axis->SetZalarMove(on); });
}

void Manipulator::SetZalarPoint(double value, int index) {
  if (index == 1) zalarX_ = value;
  if (index == 2) zalarY_ = value;
  if (index == 3) zalarZ_ = value;
  ForEachAxis([&](Axis* axis) { axis->SetZalarPoint(value, index); });
}

void Manipulator::GetZalarPoint(double* x, double* y, double* z) const {
  if (x) *x = zalarX_;
  if (y) *y = zalarY_;
  if (z) *z = zalarZ_;
}

void Manipulator::TryZalarMove() {
  ForEachAxis([](Axis* axis) {
    if (axis->GetZalarTypeAxis() == Axis::kZalarR2) axis->ApplyZalarCompensation();
  });
}

AnsiString Manipulator::GetVersionText() { return "Manipulator " + version_; }
bool Manipulator::GetFirmwareVersion() { return Read(firmwareVersion_); }
AnsiString Manipulator::GetConfigPath() { return Read(configPath_); }
AnsiString Manipulator::GetApplicationName() { return Read(applicationName_); }
