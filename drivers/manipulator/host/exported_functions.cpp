#include "drivers/manipulator/host/exported_functions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/move_confirmation.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/host/host_ends_library.h"
#include "drivers/manipulator/host/kinetra_main_window.h"
#include "drivers/manipulator/host/kinetra_server_commands.h"
#include "drivers/manipulator/host/stop_at_end.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/registered_messages.h"
#include "platform/text_fields.h"
#include "platform/threads.h"
#include "platform/win_window.h"

namespace {

constexpr int kArrayAxes = 6;  // the fixed arrays and the information record hold six axes

// The library's main window and the manipulator kept from it. Calls that use them hold the guard
// shared; the release takes it exclusively only to clear the pointers, so a window is never freed
// under a running call. No call holds it across a move's wait for motion; a remote move holds it
// across its confirmation question, which a release answers as No (Exclusive).
std::shared_mutex g_guard;
KinetraMainWindow* g_window = nullptr;
Manipulator* g_manipulator = nullptr;
std::atomic<int> g_stoppedAxes{0};
// One initialisation at a time.
std::mutex g_initialising;
// The window the host gave QLN_MA_InitializeServer, told of a remote close once it is served.
std::atomic<HWND> g_hostWindow{nullptr};
// That window answered that its host ends the library itself (our own kinetra_host, see
// host_ends_library.h): a remote close only tells it. Any other host's close is served here.
std::atomic<bool> g_hostEndsLibrary{false};
constexpr auto kRestLimit = std::chrono::seconds(3);
// A remote close served here runs on a thread of its own (the stop may wait for controllers):
// under way from its start until it has told the host's window.
std::atomic<bool> g_remoteClosing{false};

// The guard shared for one call, with the manipulator's axes held against deletion.
struct Shared {
  explicit Shared(std::shared_mutex& guard) : hold(guard) {
    if (g_manipulator != nullptr) axes = g_manipulator->ShareAxes();
  }
  std::shared_lock<std::shared_mutex> hold;
  std::shared_lock<std::shared_mutex> axes;
};

// A host's end (our own host's, a remote close): every axis stops, and the end waits a moment for
// the controllers to say so. Only at the program's end are re-tries given up: until then a
// controller that is silent for a while is still asked as often as ever.
void StopForHostEnd(bool programEnds) {
  std::vector<std::string> moving;
  {
    Shared hold(g_guard);
    if (g_manipulator == nullptr) return;
    if (programEnds) EndRetries(*g_manipulator);
    moving = StopAndWaitForRest(*g_manipulator, kRestLimit);
  }
  for (const std::string& name : moving)
    std::fprintf(stderr, "Kinetra: axis %s did not confirm it stopped within %d s; check it\n", name.c_str(),
                 static_cast<int>(kRestLimit.count()));
}

// The remote close in a host that does not end the library itself: every axis
// stops (its controllers given the same time to confirm as at our own host's end), the library
// lets its window and manipulator go, and then the host's window is told. Off the GUI thread,
// which the release needs; nothing in it waits for a person.
void CloseForHost(HWND server) {
  if (g_remoteClosing.exchange(true)) return;  // a second request while the first is served
  std::thread([server] {
    platform::SetCurrentThreadName("RemoteClose");
    {
      platform::EndingScope ending;
      StopForHostEnd(false);
      ReleaseManipulatorForm();
    }
    if (server != nullptr) platform::PostMessage(server, platform::WM_CLOSE, 0, 0);
    g_remoteClosing = false;
  }).detach();
}

// A process that ends on the main thread while the window lives releases it in order, before the
// GUI thread we started ends, so nothing paints while the toolkit's own statics are destroyed.
// Meanwhile nothing of this library waits for a person; the host's other modules end as they do.
void ReleaseAtMainThreadExit() {
  platform::EndingScope ending;
  // A remote close under way ends first (its stop is bounded); the wait serves the GUI when the
  // host's main thread is its GUI thread.
  platform::WaitServingEvents([] { return !g_remoteClosing.load(); }, kRestLimit + std::chrono::seconds(10));
  if (g_hostWindow.load() != nullptr) StopForHostEnd(true);
  ReleaseManipulatorForm();
}

int32_t Initialize(HWND host, bool show, bool keepManipulator) {
  std::lock_guard<std::mutex> one(g_initialising);
  {
    Shared hold(g_guard);
    // A second window would drive the same hardware as the first.
    if (g_window != nullptr) {
      std::fprintf(stderr, "Kinetra: the manipulator is initialised already; the call is refused\n");
      return -1;
    }
  }
  KinetraMainWindow* window = KinetraMainWindow::Create(host, show);
  if (window == nullptr) return -1;  // no main window can be made in this build or it failed
  window->SetRemoteClose([](HWND server) {
    // Our own host ends the library itself, in order, once told; any other host is served here.
    if (server != nullptr && server == g_hostWindow.load() && g_hostEndsLibrary.load()) {
      platform::PostMessage(server, platform::WM_CLOSE, 0, 0);
      return;
    }
    CloseForHost(server);
  });
  window->SetExitHandler([](HWND server) {
    // Only our own host ends on Exit, told by a message of its own; any other host's window hears
    // nothing of it (WM_CLOSE reaches it only from the remote close).
    if (server == nullptr || server != g_hostWindow.load() || !g_hostEndsLibrary.load()) return false;
    return platform::PostMessage(server, platform::RegisterWindowMessage(kHostExitMessage), 0, 0) != 0;
  });
  platform::AtMainThreadExit(ReleaseAtMainThreadExit);
  std::unique_lock<std::shared_mutex> hold(g_guard);
  g_window = window;
  g_manipulator = keepManipulator ? window->GetManipulator() : nullptr;
  return 0;
}

// Takes the guard exclusively. A call that holds it may be waiting for a person (a move's
// confirmation): the wait answers the open dialogs as closed (No, Cancel) until the calls are out,
// and on the GUI thread it keeps serving events, so it always ends.
std::unique_lock<std::shared_mutex> Exclusive() {
  std::unique_lock<std::shared_mutex> hold(g_guard, std::defer_lock);
  // The wait asks again after the lock was taken: a second try on a lock held already would throw.
  while (!platform::WaitServingEvents([&hold] { return hold.owns_lock() || hold.try_lock(); },
                                      std::chrono::milliseconds(100)))
    platform::DismissOpenDialogs();
  return hold;
}

// The caller holds the guard. A controller that left an exchange unanswered makes it "no
// communication" first. Then an axis that moves, or whose motion is not known (a start no reading
// has come back from), makes it "moving", whatever another axis says of itself (a controller that
// still reports the stop it was given, before this program started say), and so does a branch
// whose dependants have their part of the move still to make after their master: "stopped" and
// "at rest" tell a caller the move is over.
int32_t StatusCodeOf(Manipulator* m) {
  if (m == nullptr) return OutsideStatus::kNotReady;
  const int n = m->AxisCount();
  int stopped = 0;
  bool moving = false;
  for (int i = 0; i < n; ++i) {
    Axis* axis = m->GetAxis(i);
    if (axis == nullptr) continue;
    const int status = axis->GetDriverStatus();
    if (status == DriverStatus::kNoCommunication) return OutsideStatus::kNoCommunication;
    const int state = axis->GetState();
    if (state == Axis::kStopped) ++stopped;
    moving = moving || axis->Motion().MayMove();
  }
  if (moving) return OutsideStatus::kMoving;
  if (stopped > g_stoppedAxes.load()) return OutsideStatus::kAxisStopped;
  switch (m->GetState()) {
    case Manipulator::kMoving: return OutsideStatus::kMoving;
    case Manipulator::kAtRest: return OutsideStatus::kAtRest;
    default: return OutsideStatus::kNotReady;
  }
}

int32_t StatusCode() {
  Shared hold(g_guard);
  return StatusCodeOf(g_manipulator);
}

// Counts the axes already stopped at their targets; true when some axis has to go (a dependant
// whose own part of the move comes after its master's too). The caller holds the guard.
bool CountAfterMove(Manipulator* m) {
  const int n = m->AxisCount();
  int toMove = 0;
  for (int i = 0; i < n; ++i) {
    Axis* axis = m->GetAxis(i);
    if (axis == nullptr) continue;
    const double gap = std::fabs(axis->GetTargetPosition(true) - axis->GetPosition(true));
    if (axis->GetState() == Axis::kStopped && gap < 0.001) ++g_stoppedAxes;
    if (gap >= 0.001 || axis->Motion().MayMove()) ++toMove;
  }
  return toMove > 0;
}

// Waits, about five seconds at most, until the manipulator reports the move asked at `ask` under
// way, without holding the guard between looks (a release ends the wait, and so does a stop since
// the move was asked, or its withdrawal: the move goes no further).
void WaitForMotion(const MoveAsk& ask) {
  for (int i = 0; i < 1000; ++i) {
    {
      Shared hold(g_guard);
      Manipulator* m = g_manipulator;
      if (m == nullptr || StatusCodeOf(m) == OutsideStatus::kMoving) return;
      if (m->GroupStoppedSince(ask.AskedAt()) || ask.Withdrawn()) return;
    }
    platform::SleepMs(5);
  }
}

// Targets and velocities for every axis: the host's six entries, the present ones beyond them.
// The caller holds the guard.
void FillArrays(Manipulator* m, const double* targets, const double* velocities, std::vector<double>* t,
                std::vector<double>* v) {
  const int n = m->AxisCount();
  t->assign(n, 0.0);
  v->assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    Axis* axis = m->GetAxis(i);
    (*t)[i] = i < kArrayAxes ? targets[i] : (axis ? axis->GetTargetPosition(true) : 0.0);
    (*v)[i] = i < kArrayAxes ? velocities[i] : (axis ? axis->GetVelocity() : 0.0);
  }
}

// The axes a move asks about before it moves, and what is needed to tell afterwards whether they
// are still the same. Taken with the guard and the axes held.
struct Confirmations {
  struct Question {
    Axis* axis;
    std::weak_ptr<const void> life;  // expires once the axis starts to go
    AnsiString text;
  };
  std::vector<Question> questions;
  int axisCount = 0;

  explicit Confirmations(Manipulator* m) : axisCount(m->AxisCount()) {
    for (int i = 0; i < axisCount; ++i) {
      Axis* axis = m->GetAxis(i);
      if (axis != nullptr && axis->GetMotorDriver() != nullptr && axis->AsksBeforeMove())
        questions.push_back({axis, axis->LifeToken(), axis->GetMessageBeforeMove()});
    }
  }
  // Nothing was added or deleted, and the same axes ask.
  bool Unchanged(Manipulator* m) const {
    const Confirmations now(m);
    if (now.axisCount != axisCount || now.questions.size() != questions.size()) return false;
    // A token that has not expired is that axis's own, so the same address is the same axis.
    for (size_t i = 0; i < questions.size(); ++i)
      if (now.questions[i].axis != questions[i].axis || questions[i].life.expired()) return false;
    return true;
  }
};

enum class RemoteRun { kRefused, kStopped, kStarted, kNotAllStarted, kNothingToMove };

// A Yes given once the request server had withdrawn the move (answered it "not done" at its bound,
// nothing of it started) starts nothing: the person is told so rather than left to wait for it. A
// stop, which also ends the move, is seen at the screen (the window's Stop, the axes standing).
void TellWithdrawnAfterYes(Manipulator* m, const MoveAsk& ask, const std::vector<int>& replies) {
  if (!ask.Withdrawn() || m->GroupStoppedSince(ask.AskedAt())) return;
  if (std::find(replies.begin(), replies.end(), platform::IDYES) == replies.end()) return;
  platform::MessageBox(nullptr,
                       "The move was withdrawn while it waited for its confirmation (its caller was answered "
                       "that it did not start); nothing was moved",
                       "Information", platform::MB_ICONINFORMATION);
}

// A remote move of every axis to t, v (one entry per axis), asked at `ask`'s stop number, hold
// holding the guard and the axes. The axes that ask before they move are asked first, with the
// axes let go, so that the setup window may delete an axis while a person answers; the guard stays
// held, and a release meanwhile answers the question as No. Then the move runs with those answers,
// unless a stop came meanwhile (nothing is started) or the axes changed (refused, with a message).
// A stop of any axis, or the move's withdrawal, before any of its starts went out leaves nothing of
// it moving (kStopped). A move that sent starts is kStarted only when every axis it asked to move
// was started (a controller that did not take its start, a No, a stop in between: kNotAllStarted).
// MoveAll locks the manipulator only while it sets the targets: the window's timer reads it
// throughout.
RemoteRun RunRemoteMove(Shared& hold, Manipulator* m, const std::vector<double>& t, const std::vector<double>& v,
                        const MoveAsk& ask) {
  auto cancelled = [&] { return m->GroupStoppedSince(ask.AskedAt()) || ask.Withdrawn(); };
  const Confirmations asked(m);
  std::unordered_map<Axis*, int> answers;
  if (!asked.questions.empty()) {
    if (!m->AcceptsMoveAll(t.data(), v.data())) return RemoteRun::kRefused;  // nobody is asked about it
    hold.axes.unlock();
    std::vector<int> replies;
    for (const Confirmations::Question& q : asked.questions) {
      if (cancelled()) break;  // no more questions about a move that will not run
      replies.push_back(MoveConfirmation::Ask(q.text));
    }
    TellWithdrawnAfterYes(m, ask, replies);
    hold.axes.lock();
    if (!asked.Unchanged(m)) {
      platform::MessageBox(nullptr,
                           "The axes changed while the move waited for its confirmation (an axis was added, "
                           "deleted or set to ask); nothing was moved",
                           "Error", platform::MB_ICONERROR);
      return RemoteRun::kRefused;
    }
    if (cancelled()) return RemoteRun::kStopped;
    for (size_t i = 0; i < replies.size(); ++i) answers[asked.questions[i].axis] = replies[i];
  }
  const MoveConfirmation::Given given(std::move(answers));
  // Refused: nothing of it was sent a start (a start that failed after others went out is not).
  if (!m->MoveAll(t.data(), v.data(), ask) && ask.Begun() == 0) return RemoteRun::kRefused;
  const bool toMove = CountAfterMove(m);
  if (ask.Begun() == 0 && (ask.RefusedBy() != 0 || cancelled())) return RemoteRun::kStopped;
  if (!ask.AllStarted()) return RemoteRun::kNotAllStarted;
  return toMove ? RemoteRun::kStarted : RemoteRun::kNothingToMove;
}

int32_t FillInfo(void* record) {
  if (record == nullptr) return -1;
  QLNManipulatorInfo info{};
  Shared hold(g_guard);
  Manipulator* m = g_manipulator;
  if (m != nullptr) {
    const int n = m->AxisCount();
    info.axisCount = n;
    info.present = 1;
    for (int i = 0; i < n && i < kArrayAxes; ++i) {
      Axis* axis = m->GetAxis(i);
      if (axis == nullptr) continue;
      QLNAxisRecord& r = info.axes[i];
      platform::CopyToField(r.name, sizeof r.name, axis->GetName());
      AnsiString unit;
      axis->GetPositionUnit(&unit);
      platform::CopyToField(r.unit, sizeof r.unit, unit);
      r.rotary = dynamic_cast<RotatoricAxis*>(axis) != nullptr ? 1 : 0;
      r.present = 1;
      r.minPosition = axis->GetMinPosition();
      r.maxPosition = axis->GetMaxPosition();
    }
  }
  std::memcpy(record, &info, sizeof info);
  return 0;
}

// The caller holds the guard.
void ReadPositions(Manipulator* m, double* positions, double* velocities) {
  const int n = m->AxisCount();
  for (int i = 0; i < n && i < kArrayAxes; ++i) {
    Axis* axis = m->GetAxis(i);
    if (axis == nullptr) continue;
    positions[i] = axis->GetPosition(false);
    velocities[i] = axis->GetVelocity();
  }
}

int32_t LVMove(int32_t index, double target, const double* velocity) {
  platform::NoticesWithoutWaiting notices;  // a refusal is answered at once, its message stays on screen
  const MoveAsk ask;  // a stop of any axis from now on, while a person answers too, covers the move
  {
    Shared hold(g_guard);
    Manipulator* m = g_manipulator;
    if (m == nullptr) return KINETRA_NO_MANIPULATOR;
    const int n = m->AxisCount();
    std::vector<double> positions(n, 0.0), velocities(n, 0.0);
    for (int i = 0; i < n; ++i)
      if (Axis* axis = m->GetAxis(i)) {
        positions[i] = axis->GetPosition(true);
        velocities[i] = axis->GetVelocity();
      }
    if (index < 0 || index >= n) return KINETRA_NO_SUCH_AXIS;
    positions[index] = target;
    if (velocity != nullptr) velocities[index] = *velocity;
    const RemoteRun run = RunRemoteMove(hold, m, positions, velocities, ask);
    if (run == RemoteRun::kRefused || run == RemoteRun::kNotAllStarted) return KINETRA_REFUSED;
    if (run != RemoteRun::kStarted) return KINETRA_DONE;
  }
  WaitForMotion(ask);
  return KINETRA_DONE;
}

KinetraServerCommands g_serverCommands;

// Makes the server run the exported functions once the library is loaded, and stops the
// manipulator when it goes. The library is never unmapped (the C++ run-time's unique symbols keep
// it loaded), so that happens at process exit. A window the main thread's exit did not release
// (initialised on another thread) meets a toolkit that may be partly torn down already: the
// manipulator stops, the window is left alone.
struct LibraryLifetime {
  LibraryLifetime() {
    QSD::RegisterDriver();
    Nanotec::RegisterDriver();
    Servo::RegisterDriver();
    RuvoWrapper::SetCommands(&g_serverCommands);
  }
  ~LibraryLifetime() {
    platform::EndingScope ending;
    KinetraMainWindow* window = nullptr;
    {
      auto hold = Exclusive();
      window = std::exchange(g_window, nullptr);
      g_manipulator = nullptr;
    }
    if (window != nullptr) window->LeaveAtExit();
    if (RuvoWrapper::GetCommands() == &g_serverCommands) RuvoWrapper::SetCommands(nullptr);
  }
} g_lifetime;

}  // namespace

int32_t ReleaseManipulatorForm() {
  KinetraMainWindow* window = nullptr;
  {
    auto hold = Exclusive();
    window = std::exchange(g_window, nullptr);
    g_manipulator = nullptr;
  }
  if (window == nullptr) return -1;
  g_hostWindow = nullptr;
  g_hostEndsLibrary = false;
  delete window;
  return 0;
}

bool WithMainWindow(const std::function<void(KinetraMainWindow*)>& use) {
  Shared hold(g_guard);
  if (g_window == nullptr) return false;
  use(g_window);
  return true;
}

KINETRA_EXPORT void* CreateObject() { return static_cast<AbstractManipulator*>(new WrapperManipulator()); }

KINETRA_EXPORT int32_t QLN_MA_Initialize(int32_t) { return Initialize(nullptr, false, true); }
KINETRA_EXPORT int32_t QLN_MA_InitializeWithPath(int32_t, int32_t) { return Initialize(nullptr, false, true); }
KINETRA_EXPORT int32_t QLN_MA_InitializeEXE(HWND host) { return Initialize(host, true, false); }

KINETRA_EXPORT int32_t QLN_MA_InitializeServer(HWND host) {
  const int32_t result = Initialize(nullptr, false, true);
  if (result != 0) return result;
  // Asked of the window itself, never assumed from its presence (host_ends_library.h).
  const bool endsLibrary =
      host != nullptr && platform::SendMessage(host, platform::RegisterWindowMessage(kHostEndsLibraryMessage), 0, 0) ==
                             kHostEndsLibraryAnswer;
  Shared hold(g_guard);
  if (g_window != nullptr) {
    g_hostEndsLibrary = endsLibrary;
    g_hostWindow = host;
    g_window->SetHostWindow(host);
    if (Manipulator* m = g_window->GetManipulator()) m->StartServer();
  }
  return result;
}

KINETRA_EXPORT bool QLN_MA_Setup() {
  Shared hold(g_guard);
  return g_window != nullptr && g_manipulator != nullptr && g_window->ShowSetup(false);
}

KINETRA_EXPORT int32_t QLN_MA_Reset() { return 0; }

KINETRA_EXPORT const char* QLN_MA_GetLibInfo() {
  // One text per calling thread, valid until that thread's next call.
  thread_local std::string text;
  Shared hold(g_guard);
  text = g_manipulator != nullptr ? g_manipulator->GetVersionText() : AnsiString();
  return text.c_str();
}

KINETRA_EXPORT int32_t QLN_MA_TestCommunication(int32_t) { return 0; }
KINETRA_EXPORT int32_t QLN_MA_GetManipulatorInfo(void* record) { return FillInfo(record); }
KINETRA_EXPORT int32_t QLN_MA_GetAxisInfo(void* record) { return FillInfo(record); }
KINETRA_EXPORT int32_t QLN_MA_Status() { return StatusCode(); }
KINETRA_EXPORT int32_t QLN_MA_InitAxis(int32_t) { return 0; }

MoveOutcome MoveAllAxes(const double* targets, const double* velocities) {
  return MoveAllAxes(targets, velocities, MoveAsk());
}

MoveOutcome MoveAllAxes(const double* targets, const double* velocities, const MoveAsk& ask) {
  platform::NoticesWithoutWaiting notices;  // a refusal is answered at once, its message stays on screen
  g_stoppedAxes = 0;
  {
    Shared hold(g_guard);
    Manipulator* m = g_manipulator;
    if (m == nullptr || targets == nullptr || velocities == nullptr) return MoveOutcome::kNoManipulator;
    std::vector<double> t, v;
    FillArrays(m, targets, velocities, &t, &v);
    const RemoteRun run = RunRemoteMove(hold, m, t, v, ask);
    if (run == RemoteRun::kRefused) return MoveOutcome::kRefused;
    if (run == RemoteRun::kStopped) return MoveOutcome::kCancelled;
    if (run == RemoteRun::kNotAllStarted) return MoveOutcome::kNotAllStarted;
    if (run != RemoteRun::kStarted) return MoveOutcome::kMoved;
  }
  WaitForMotion(ask);
  return MoveOutcome::kMoved;
}

KINETRA_EXPORT int32_t QLN_MA_MoveTo(double* targets, double* velocities) {
  MoveAllAxes(targets, velocities);  // the caller learns of a refusal from its message only
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_ReadPos(double* positions, double* velocities) {
  Shared hold(g_guard);
  if (g_manipulator != nullptr && positions != nullptr && velocities != nullptr)
    ReadPositions(g_manipulator, positions, velocities);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_Stop() {
  Shared hold(g_guard);
  if (g_manipulator != nullptr) g_manipulator->StopAll(false);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_GetPath(int32_t) { return 0; }
KINETRA_EXPORT int32_t QLN_MA_SetPath(int32_t) { return 0; }

KINETRA_EXPORT int32_t QLN_MA_GetResolution(int32_t* out, int32_t) {
  if (out != nullptr) *out = 10000;
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_CheckDistWithRes(int32_t, int32_t) { return 0; }

KINETRA_EXPORT int32_t QLN_MA_LockGUI() {
  WithMainWindow([](KinetraMainWindow* w) { w->SetEnabled(false); });
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_UnlockGUI() {
  WithMainWindow([](KinetraMainWindow* w) { w->SetEnabled(true); });
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_DisplayMessages(int32_t) {
  return WithMainWindow([](KinetraMainWindow*) {}) ? 0 : 3;
}
KINETRA_EXPORT int32_t QLN_MA_GetError(int32_t) { return 0; }

KINETRA_EXPORT int32_t LV_InitializeManip() {
  {
    Shared hold(g_guard);
    if (g_window != nullptr) return 0;
  }
  return Initialize(nullptr, false, true);
}

KINETRA_EXPORT int32_t LV_GetCountAxisOfManip() {
  Shared hold(g_guard);
  return g_manipulator != nullptr ? g_manipulator->AxisCount() : -1;
}

KINETRA_EXPORT int32_t LV_StatusManip() { return StatusCode(); }

KINETRA_EXPORT int32_t LV_StopManip() {
  Shared hold(g_guard);
  if (g_manipulator == nullptr) return KINETRA_NO_MANIPULATOR;
  g_manipulator->StopAll(false);
  return KINETRA_DONE;
}

KINETRA_EXPORT int32_t LV_MoveToAxis(int32_t axis, double target) { return LVMove(axis, target, nullptr); }

KINETRA_EXPORT int32_t LV_MoveToAxisVelocity(int32_t axis, double target, double velocity) {
  return LVMove(axis, target, &velocity);
}

KINETRA_EXPORT int32_t LV_ReadPosManip(double* positions, double* velocities) {
  Shared hold(g_guard);
  if (g_manipulator == nullptr || positions == nullptr || velocities == nullptr) return KINETRA_NO_MANIPULATOR;
  ReadPositions(g_manipulator, positions, velocities);
  return KINETRA_DONE;
}

KINETRA_EXPORT void GetAxisStatus(int32_t, int32_t) {}
KINETRA_EXPORT int32_t GetControlMenu() { return 0; }

