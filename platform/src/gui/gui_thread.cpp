// The process's GUI thread: adopted from the program's Qt application, or our own thread owning one.
#include "platform/gui_thread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "gui_internal.h"
#include "platform/dialog_service.h"

namespace platform {
namespace {

struct GuiHost {
  // Recursive: moving a new dispatcher to the GUI thread delivers an event to it on the spot,
  // while the lock is held.
  std::recursive_mutex mutex;
  QPointer<QObject> dispatcher;  // lives on the GUI thread; posted work is delivered through it
  // Work posted to the GUI thread, oldest first; each posted Qt event runs one. The work itself
  // passes through this queue and its mutex rather than through Qt's event queue, so that the
  // hand-off is one the thread sanitizer can see (Qt's own locks are invisible to it).
  std::deque<std::function<void()>> work;
  QThread* thread = nullptr;     // the GUI thread
  // Our own GUI thread's native id: asking Qt for the current QThread on a host's thread would
  // attach Qt thread data to it that is never freed.
  Qt::HANDLE ownThreadId = nullptr;
  bool ownRunning = false;       // our own GUI thread was started
  bool ownDone = false;          // its application's loop has returned (the thread stays, parked)
  std::condition_variable_any ownDoneChanged;
  std::atomic<bool> gone{false};  // the application served has gone
  bool postRoutineAdded = false;
  bool adoptedOnce = false;  // a program's application was served: never start one of our own then
  // At process exit Qt's own globals may be gone already: the application is then left alone.
  std::atomic<bool> leaveApplication{false};
};

GuiHost& Host() {
  static GuiHost* host = new GuiHost;  // never destroyed: reachable from late static destructors
  return *host;
}

QEvent::Type RunWorkEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The GUI thread's receiver of posted work.
class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    bool ours = false;
    std::function<void()> task;
    {
      // Taken before the event is read: it was made by the posting thread.
      GuiHost& h = Host();
      std::lock_guard lock(h.mutex);
      ours = e->type() == RunWorkEvent();
      if (ours && !h.work.empty()) {  // empty: dropped when the application went
        task = std::move(h.work.front());
        h.work.pop_front();
      }
    }
    if (!ours) return QObject::event(e);
    if (task) task();
    return true;
  }
};

// Queues task for the GUI thread (with h.mutex held). The event is made before the task is
// queued, so whatever the GUI thread later touches was made before the queue's lock was left.
bool PostLocked(GuiHost& h, std::function<void()> task) {
  if (!h.dispatcher) return false;
  auto* event = new QEvent(RunWorkEvent());
  h.work.push_back(std::move(task));
  QCoreApplication::postEvent(h.dispatcher.data(), event);
  return true;
}

// Runs as the application is destroyed, while it is still usable.
void ApplicationGoing() {
  GuiHost& h = Host();
  gui_internal::DestroyAllWindows();
  h.gone = true;
  QObject* dispatcher = nullptr;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(h.mutex);
    dropped.swap(h.work);
    dispatcher = h.dispatcher.data();
    h.dispatcher = nullptr;
    h.thread = nullptr;
    h.ownThreadId = nullptr;
    h.postRoutineAdded = false;
  }
  delete dispatcher;  // drops its pending events
  dropped.clear();    // drops work still posted; waiters are released
}

bool HasDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa && *qpa) return true;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void OwnGuiThreadMain(std::promise<void>* started) {
  static char arg0[] = "orvex";
  static char arg1[] = "-platform";
  static char arg2[] = "offscreen";
  static char* argvDisplay[] = {arg0, nullptr};
  static char* argvHeadless[] = {arg0, arg1, arg2, nullptr};
  static int argcDisplay = 1;
  static int argcHeadless = 3;
  // Without a display the default platform would abort the host: use offscreen then.
  const bool display = HasDisplay();
  QApplication* app = display ? new QApplication(argcDisplay, argvDisplay) : new QApplication(argcHeadless, argvHeadless);
  app->setQuitOnLastWindowClosed(false);
  GuiHost& h = Host();
  {
    std::lock_guard lock(h.mutex);
    h.dispatcher = new Dispatcher;
    h.thread = QThread::currentThread();
    h.ownThreadId = QThread::currentThreadId();
    h.gone = false;
    qAddPostRoutine(ApplicationGoing);
    h.postRoutineAdded = true;
  }
  started->set_value();
  app->exec();
  if (!h.leaveApplication) delete app;  // runs ApplicationGoing first
  {
    std::lock_guard lock(h.mutex);
    h.ownDone = true;
  }
  h.ownDoneChanged.notify_all();
  // The thread is never ended. Qt keeps objects of this thread beyond its application (the
  // platform plug-ins' instances, global caches) and destroys them in the process's exit handlers,
  // which read this thread's data: ending the thread would free that data under them. Parked, the
  // thread costs nothing until the process ends.
  for (;;) ::pause();
}

// A process ends through exit() on its main thread, which destroys that thread's thread-local
// objects before any exit handler runs: while Qt is still whole, the libraries' take-downs run
// there (newest first, with the GUI thread still serving), then the GUI thread we started ends its
// application. Only the main thread has one.
struct MainThreadEnd {
  std::vector<void (*)()> takeDowns;
  ~MainThreadEnd() {
    for (auto it = takeDowns.rbegin(); it != takeDowns.rend(); ++it) (*it)();
    ShutdownGui();
  }
};

MainThreadEnd* MainThreadEndHere() {
  if (static_cast<pid_t>(::gettid()) != ::getpid()) return nullptr;
  static thread_local MainThreadEnd end;
  return &end;
}

void EndOwnGuiWithMainThread() { MainThreadEndHere(); }

}  // namespace

bool EnsureGuiThread() {
  GuiHost& h = Host();
  std::unique_lock lock(h.mutex);
  if (h.dispatcher) return true;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (QCoreApplication::closingDown()) return false;
    auto* d = new Dispatcher;
    if (QThread::currentThread() != app->thread()) d->moveToThread(app->thread());
    h.dispatcher = d;
    h.thread = app->thread();
    h.gone = false;
    h.adoptedOnce = true;
    if (!h.postRoutineAdded) {
      qAddPostRoutine(ApplicationGoing);
      h.postRoutineAdded = true;
    }
    return true;
  }
  // After the program's application has gone (static destructors at exit) nothing starts again;
  // ours, once ended, is not restarted either.
  if (h.ownRunning || h.adoptedOnce) return false;
  std::promise<void> started;
  auto ready = started.get_future();
  std::thread(OwnGuiThreadMain, &started).detach();  // parked for good when done (see there)
  h.ownRunning = true;
  lock.unlock();
  ready.wait();
  EndOwnGuiWithMainThread();
  return true;
}

bool AtMainThreadExit(void (*takeDown)()) {
  MainThreadEnd* end = MainThreadEndHere();
  if (end == nullptr) return false;
  if (std::find(end->takeDowns.begin(), end->takeDowns.end(), takeDown) != end->takeDowns.end()) return true;
  // The library that holds takeDown stays loaded from now on: a dlclose must not unmap the code
  // the main thread's end will call.
  Dl_info library;
  if (::dladdr(reinterpret_cast<void*>(takeDown), &library) != 0 && library.dli_fname != nullptr)
    ::dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  end->takeDowns.push_back(takeDown);
  return true;
}

bool IsGuiThread() {
  GuiHost& h = Host();
  std::lock_guard lock(h.mutex);
  if (!h.thread) return false;
  if (h.ownThreadId) return QThread::currentThreadId() == h.ownThreadId;
  return QThread::currentThread() == h.thread;
}

bool GuiAvailable() {
  GuiHost& h = Host();
  std::lock_guard lock(h.mutex);
  return h.dispatcher != nullptr;
}

bool RunOnGui(std::function<void()> task) {
  if (!EnsureGuiThread()) return false;
  GuiHost& h = Host();
  std::lock_guard lock(h.mutex);
  return PostLocked(h, std::move(task));
}

namespace {
// The state a run-and-wait shares with its posted task; a task dropped unrun releases the waiter.
struct WaitState {
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  bool ran = false;
  std::exception_ptr error;
};
struct WaitTask {
  std::shared_ptr<WaitState> state;
  const std::function<void()>* task;
  bool consumed = false;
  void Finish(bool ran, std::exception_ptr error) {
    consumed = true;
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->ran = ran;
    state->error = error;
    state->cv.notify_all();
  }
  ~WaitTask() {
    if (!consumed && state) Finish(false, nullptr);
  }
};
}  // namespace

bool RunOnGuiAndWait(const std::function<void()>& task) {
  if (!EnsureGuiThread()) return false;
  if (IsGuiThread()) {
    task();
    return true;
  }
  auto state = std::make_shared<WaitState>();
  auto holder = std::make_shared<WaitTask>();
  holder->state = state;
  holder->task = &task;
  bool posted = RunOnGui([holder] {
    try {
      (*holder->task)();
      holder->Finish(true, nullptr);
    } catch (...) {
      holder->Finish(true, std::current_exception());
    }
  });
  holder.reset();  // only the posted copy keeps it now
  if (!posted) return false;
  std::unique_lock lock(state->mutex);
  state->cv.wait(lock, [&] { return state->finished; });
  if (state->error) std::rethrow_exception(state->error);
  return state->ran;
}

void ServePendingEvents() {
  if (!IsGuiThread()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitServingEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  if (done()) return true;
  if (IsGuiThread()) {
    // A nested loop serves everything (posted work, timers, modal dialogs) and re-checks often.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done() || Clock::now() >= deadline) loop.quit();
    });
    poll.start();
    for (;;) {
      loop.exec();
      if (done() || Clock::now() >= deadline) break;
      // The application was asked to end: that ends every running loop and refuses new ones until
      // its main loop has returned, so the wait goes on serving events by hand.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  auto pause = std::chrono::microseconds(50);
  while (!done()) {
    if (Clock::now() >= deadline) return done();
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
  return true;
}

namespace {

// Counts per module (the module whose code a modal loop or a task belongs to).
class ModuleCounts {
 public:
  void Add(ModuleId module, int n) {
    std::lock_guard<std::mutex> hold(mutex_);
    if ((counts_[module] += n) <= 0) counts_.erase(module);
  }
  // The module's own count and all the others' together; with a null module, all of them.
  std::pair<int, int> OwnAndOthers(ModuleId module) const {
    std::lock_guard<std::mutex> hold(mutex_);
    int own = 0, others = 0;
    for (const auto& [m, n] : counts_) (module == nullptr || m == module ? own : others) += n;
    return {own, others};
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<ModuleId, int> counts_;
};

// Modal loops of ours running on the GUI thread now.
ModuleCounts& ModalRuns() {
  static ModuleCounts* runs = new ModuleCounts;  // reachable from late static destructors
  return *runs;
}
// Tasks given to RunWhenUnwound that have neither run nor been dropped.
ModuleCounts& UnwoundPending() {
  static ModuleCounts* pending = new ModuleCounts;
  return *pending;
}

// One task of a module waiting for the GUI thread's stack to unwind; counted while it waits.
class UnwoundTask {
 public:
  UnwoundTask(std::function<void()> task, ModuleId module) : task_(std::move(task)), module_(module) {
    UnwoundPending().Add(module_, 1);
  }
  ~UnwoundTask() {
    if (!done_) UnwoundPending().Add(module_, -1);  // dropped with the application
  }
  UnwoundTask(const UnwoundTask&) = delete;
  UnwoundTask& operator=(const UnwoundTask&) = delete;
  ModuleId Module() const { return module_; }
  void Run() {
    if (done_) return;
    done_ = true;
    task_();
    UnwoundPending().Add(module_, -1);
  }

 private:
  std::function<void()> task_;
  ModuleId module_;
  bool done_ = false;
};

// GUI thread: whether no handler or loop of the module can be on the stack. The outermost loop
// (the application's, level 1; none in a host that only serves events by hand) is the one a
// handler returns to: a deeper one (a box, or a wait serving events) runs inside a handler. A box
// of the module counts even where it is the outermost loop. Another module's boxes may run: the
// stack is the module's unwound when they are the only loops in it (no handler of this module
// calls another's).
bool StackUnwound(ModuleId module) {
  const auto [own, others] = ModalRuns().OwnAndOthers(module);
  return own == 0 && QThread::currentThread()->loopLevel() - 1 <= others;
}

// GUI thread: runs the task, or looks again shortly. The timer is a child of the dispatcher, so
// when the application goes before the stack unwinds, the task goes with it, unrun.
void RunOnceUnwound(const std::shared_ptr<UnwoundTask>& task) {
  if (StackUnwound(task->Module())) {
    task->Run();
    return;
  }
  QObject* dispatcher = nullptr;
  {
    GuiHost& h = Host();
    std::lock_guard lock(h.mutex);
    dispatcher = h.dispatcher.data();
  }
  if (dispatcher == nullptr) return;  // dropped
  auto* again = new QTimer(dispatcher);
  again->setSingleShot(true);
  QObject::connect(again, &QTimer::timeout, again, [again, task] {
    again->deleteLater();
    RunOnceUnwound(task);
  });
  again->start(5);
}

}  // namespace

gui_internal::ModalRun::ModalRun(ModuleId module) : module_(module) { ModalRuns().Add(module_, 1); }
gui_internal::ModalRun::~ModalRun() { ModalRuns().Add(module_, -1); }

bool for_module::RunWhenUnwound(ModuleId module, std::function<void()> task) {
  if (!EnsureGuiThread()) return false;
  auto waiting = std::make_shared<UnwoundTask>(std::move(task), module);
  if (IsGuiThread()) {
    RunOnceUnwound(waiting);
    return true;
  }
  return RunOnGui([waiting] { RunOnceUnwound(waiting); });
}

// Null: every module's work.
bool for_module::WaitForUnwoundWork(ModuleId module, std::chrono::milliseconds timeout) {
  auto none = [module] { return UnwoundPending().OwnAndOthers(module).first == 0; };
  if (IsGuiThread()) return none();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto slice = std::min(left, std::chrono::milliseconds(100));
    if (WaitServingEvents(none, std::max(slice, std::chrono::milliseconds(0)))) return true;
    if (Clock::now() >= deadline) return false;
    // A box opened since (a worker's notice) would hold the loop as well.
    DismissOpenDialogs(module);
  }
}

bool EndHostApplication(int exitCode) {
  if (!EnsureGuiThread()) return false;
  GuiHost& h = Host();
  {
    std::lock_guard lock(h.mutex);
    if (h.ownRunning) return false;
  }
  if (IsGuiThread()) {
    QCoreApplication::exit(exitCode);
    return true;
  }
  return RunOnGui([exitCode] { QCoreApplication::exit(exitCode); });
}

void ShutdownGui() {
  GuiHost& h = Host();
  {
    std::unique_lock lock(h.mutex);
    if (!h.ownRunning || h.ownDone) return;
  }
  // Windows waiting to be deleted once a modal loop has returned go first, while the application
  // still serves them.
  if (!h.leaveApplication && !IsGuiThread()) for_module::WaitForUnwoundWork(nullptr, std::chrono::seconds(5));
  std::unique_lock lock(h.mutex);
  if (!h.ownRunning || h.ownDone) return;
  // exit, not quit: quit first asks every visible window to close, and a form that keeps itself
  // open (as the VCL's do) would keep the thread running for ever. It ends every running loop,
  // a dialog's as well (which then answers as closed).
  PostLocked(h, [] { QCoreApplication::exit(0); });
  if (h.ownThreadId != nullptr && QThread::currentThreadId() == h.ownThreadId) return;  // ends when its loop returns
  h.ownDoneChanged.wait(lock, [&h] { return h.ownDone; });
}

namespace {
// Ends our own GUI thread when the library is unloaded or the process exits.
struct OwnThreadReaper {
  ~OwnThreadReaper() {
    GuiHost& h = Host();
    h.leaveApplication = true;
    h.gone = true;  // no widget is deleted from here on
    ShutdownGui();
  }
} reaper;
}  // namespace

bool gui_internal::ApplicationGone() { return Host().gone.load(); }

bool gui_internal::WindowlessPlatform() {
  const QString name = QGuiApplication::platformName();
  return name == "offscreen" || name == "minimal";
}

}  // namespace platform
