#include "drivers/manipulator/core/kernel/zelmar_thread.h"

#include <chrono>
#include <string>
#include <system_error>

#include "drivers/manipulator/core/kernel/object_guard.h"
#include "platform/clock.h"
#include "platform/threads.h"
#if __has_include("platform/gui_thread.h")
#include "platform/gui_thread.h"
#define ZELMAR_WAIT_SERVES_GUI 1
#endif

namespace Zelmar {
namespace {

int64_t CounterNowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Thread::Thread(Object* base) : Object(base) {}

Thread::~Thread() {
  {
    std::lock_guard<std::mutex> lk(statusMutex_);
    if (status_ & kRunning) {
      status_ |= kStopRequested;
      stopRequested_.Set();
    }
  }
  JoinLeaving();
}

bool Thread::Start() {
  ObjectGuard guard(this);
  {
    std::lock_guard<std::mutex> lk(statusMutex_);
    const bool running = (status_ & kRunning) != 0;
    status_ = kRunning;
    stopRequested_.Reset();
    if (running) return true;
  }
  JoinLeaving();
  try {
    thread_ = std::thread(&Thread::ThreadProc, this);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lk(statusMutex_);
    status_ = 0;
    statusChanged_.notify_all();
    return false;
  }
  return true;
}

void Thread::Stop() {
  std::lock_guard<std::mutex> lk(statusMutex_);
  status_ |= kStopRequested;
  stopRequested_.Set();
}

void Thread::WaitFor(int sleepMs) {
  (void)sleepMs;  // waiters block on the status change instead of polling it
  if (OnWorkerThread()) return;
#ifdef ZELMAR_WAIT_SERVES_GUI
  // A worker may be waiting for a message box on the GUI thread: keep serving it while we wait.
  if (platform::IsGuiThread()) {
    while (!platform::WaitServingEvents([this] { return !IsRunning(); }, std::chrono::hours(1))) {
    }
    return;
  }
#endif
  std::unique_lock<std::mutex> lk(statusMutex_);
  statusChanged_.wait(lk, [this] { return (status_ & kRunning) == 0; });
}

bool Thread::IsRunning() { return (GetStatus() & kRunning) != 0; }

int Thread::GetStatus() {
  std::lock_guard<std::mutex> lk(statusMutex_);
  return status_;
}

void Thread::SetStatus(int status) {
  std::lock_guard<std::mutex> lk(statusMutex_);
  status_ = status;
  if (status_ & kStopRequested) {
    stopRequested_.Set();
  } else {
    stopRequested_.Reset();
  }
  statusChanged_.notify_all();
}

int Thread::GetPeriod() {
  std::lock_guard<std::mutex> lk(statusMutex_);
  return period_;
}

bool Thread::IsStopRequested() {
  std::lock_guard<std::mutex> lk(statusMutex_);
  return (status_ & kStopRequested) != 0;
}

bool Thread::OnWorkerThread() const { return workerId_.load() == std::this_thread::get_id(); }

void Thread::ThreadProc() {
  workerId_.store(std::this_thread::get_id());
  platform::SetCurrentThreadName(std::string(GetName()));
  for (;;) {
    {
      // Seeing the stop and leaving the running state is one step, so a Start that withdraws the
      // stop either lands before it (the loop goes on) or after it (a new thread is made).
      std::lock_guard<std::mutex> lk(statusMutex_);
      if (status_ & kStopRequested) {
        status_ = 0;
        workerId_.store(std::thread::id());  // ids of ended threads are reused by new ones
        statusChanged_.notify_all();
        return;
      }
    }
    ElapsedMs();
    Poll();
    SleepRest(GetPeriod() - ElapsedMs());
  }
}

int Thread::ElapsedMs() {
  const int64_t now = CounterNowUs();
  if (lastCounter_ == 0) {
    lastCounter_ = now;
    return 0;
  }
  const int64_t elapsed = (now - lastCounter_) / 1000;
  lastCounter_ = now;
  return static_cast<int>(elapsed);
}

void Thread::SleepRest(int ms) {
  if (ms > 0) Rest(ms);
}

bool Thread::Rest(int ms) { return RestUntil(platform::TickCount64() + static_cast<uint64_t>(ms > 0 ? ms : 0)); }

bool Thread::RestUntil(uint64_t dueMs) {
  for (;;) {
    if (IsStopRequested()) return false;
    if (platform::TickCount64() >= dueMs) return true;
    platform::WaitUntil(restWakers_, dueMs);
  }
}

void Thread::JoinLeaving() {
  if (!thread_.joinable()) return;
  if (OnWorkerThread()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

}  // namespace Zelmar
