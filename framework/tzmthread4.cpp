#include "framework/tzmthread4.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/clock.h"
#include "platform/gui_thread.h"
#include "platform/threads.h"

using platform::Event;
using platform::INFINITE;
using platform::WAIT_OBJECT_0;
using platform::WAIT_TIMEOUT;

TZMThread4::TZMThread4() { InitThread(true); }

TZMThread4::TZMThread4(bool suspended) { InitThread(suspended); }

void TZMThread4::InitThread(bool suspended) {
  loopDelay_ = 0;
  repeatTime_ = 0;
  deleteDelay_ = 10000;
  terminateDelay_ = -1;
  synchroDelay_ = -1;
  runCount_ = -1;
  pacingBase_ = 0;
  pacingCount_ = 0;
  if (suspended) {
    suspended_.Set();
    stopped_.Set();
  } else {
    running_.Set();
  }
  resumeSet_ = {&suspended_, &stopped_, &terminating_};
  workSet_ = {&running_, &stopping_, &breaking_, &terminating_};
  pacingWakers_ = {&terminating_, &stopping_, &breaking_, &reanchored_};

  terminated_.Set();
  const int error = pthread_create(&thread_, nullptr, &TZMThread4::ThreadEntry, this);
  if (error != 0) {
    // No worker: the object stays stopped and every wait for it ends at once.
    std::fprintf(stderr, "%s: cannot create its worker thread: %s\n", GetName().c_str(), std::strerror(error));
    running_.Reset();
    suspended_.Reset();
    stopped_.Set();
    initialised_.Set();
    return;
  }
  threadCreated_ = true;
  terminated_.Reset();
  initialised_.Set();
  if (!suspended) StartThread();
}

TZMThread4::~TZMThread4() {
  if (!threadCreated_ || joinClaimed_.load()) return;
  if (pthread_equal(pthread_self(), thread_)) {
    if (!joinClaimed_.exchange(true)) pthread_detach(thread_);  // deleted from its own Run
    return;
  }
  if (!terminated_.IsSet()) {
    if (started_.IsSet()) {
      std::fprintf(stderr, "%s: worker thread still running at destruction; terminating it\n", GetName().c_str());
    }
    terminating_.Set();
    running_.Set();
    StartThread();
  }
  JoinOnce();
}

void TZMThread4::JoinOnce() {
  if (!threadCreated_ || pthread_equal(pthread_self(), thread_)) return;
  if (!joinClaimed_.exchange(true)) pthread_join(thread_, nullptr);
}

void* TZMThread4::ThreadEntry(void* arg) {
  auto* self = static_cast<TZMThread4*>(arg);
  self->threadId_.store(platform::CurrentThreadId());
  self->started_.Wait(INFINITE);
  if (!self->terminating_.IsSet()) platform::SetCurrentThreadName(self->GetName());
  self->ThreadProc();
  return nullptr;
}

void TZMThread4::StartThread() { started_.Set(); }

void TZMThread4::BeforeRun() {}
void TZMThread4::AfterRun() {}
void TZMThread4::Resume() { FResume(0); }
void TZMThread4::ResumeWait() { FResume(INFINITE); }

void TZMThread4::Suspend() {
  if (!initialised_.IsSet()) return;
  if (running_.IsSet()) suspending_.Set();
}

void TZMThread4::Stop() {
  if (!initialised_.IsSet()) return;
  stopping_.Set();
}

void TZMThread4::Break() {
  if (!initialised_.IsSet()) return;
  breaking_.Set();
}

void TZMThread4::Terminate() {
  if (!initialised_.IsSet()) return;
  terminating_.Set();
  Resume();
}

void TZMThread4::ForceTerminate() {}

void TZMThread4::FResume(uint32_t ms) {
  if (!initialised_.IsSet()) return;
  if (!FGetTerminated() && FGetSuspended()) {
    pacingBase_ = platform::TickCount();
    pacingCount_ = 0;
    StartThread();
  }
  const uint32_t result = Event::WaitAny(resumeSet_, ms);
  // Once a terminate is asked for, the worker alone moves the state on: marking it running here
  // could land after it has ended and leave a finished thread reported as running.
  std::lock_guard lock(endMutex_);
  if (result < WAIT_OBJECT_0 + 3 && !FGetTerminated() && !terminating_.IsSet()) {
    suspended_.Reset();
    stopped_.Reset();
    running_.Set();
  }
}

bool TZMThread4::FGetRunning() { return initialised_.IsSet() && running_.IsSet(); }
bool TZMThread4::FGetSuspending() { return initialised_.IsSet() && suspending_.IsSet(); }
bool TZMThread4::FGetSuspended() { return initialised_.IsSet() && suspended_.IsSet(); }
bool TZMThread4::FGetStopping() { return stopping_.IsSet(); }
bool TZMThread4::FGetStopped() { return stopped_.IsSet(); }
bool TZMThread4::FGetBreaking() { return breaking_.IsSet(); }
bool TZMThread4::FGetTerminating() { return terminating_.IsSet(); }
bool TZMThread4::FGetTerminated() { return initialised_.IsSet() && terminated_.IsSet(); }

int TZMThread4::FGetStatus() {
  if (FGetTerminating()) return StatusTerminating;
  if (FGetSuspending()) return StatusSuspending;
  if (FGetBreaking()) return StatusBreaking;
  if (FGetStopping()) return StatusStopping;
  if (FGetRunning()) return StatusRunning;
  if (FGetSuspended()) return StatusSuspended;
  if (FGetStopped()) return StatusStopped;
  if (FGetTerminated()) return StatusTerminated;
  return 0;
}

void TZMThread4::FSetLoopDelay(int32_t ms) {
  loopDelay_.store(ms < 0 ? -1 : ms);
  repeatTime_.store(0);
}

void TZMThread4::FSetRepeatTime(int32_t ms) {
  repeatTime_.store(ms < 0 ? -1 : ms);
  loopDelay_.store(0);
  pacingBase_.store(platform::TickCount());
  pacingCount_.store(0);
  reanchored_.Set();  // a pause in progress measures from the new anchor
}

uint32_t TZMThread4::WaitEvent(Event& event, uint32_t ms) {
  if (platform::IsGuiThread()) {
    // The worker may be waiting for a dialog or a window call that only this thread serves.
    const auto timeout = ms == INFINITE ? std::chrono::milliseconds(std::chrono::hours(24 * 365 * 50))
                                        : std::chrono::milliseconds(ms);
    if (event.IsManualReset()) {
      return platform::WaitServingEvents([&] { return event.IsSet(); }, timeout) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    return platform::WaitServingEvents([&] { return event.Wait(0); }, timeout) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  return event.Wait(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

uint32_t TZMThread4::WaitFor(uint32_t ms) {
  if (!threadCreated_) return 0;
  const uint32_t result = WaitEvent(terminated_, ms);
  if (result == WAIT_OBJECT_0) JoinOnce();
  return result;
}

uint32_t TZMThread4::WaitForRunFinished(uint32_t ms) { return WaitEvent(runFinished_, ms); }
uint32_t TZMThread4::WaitForLoopFinished(uint32_t ms) { return WaitEvent(loopFinished_, ms); }

bool TZMThread4::CycleRequested() { return terminating_.IsSet() || stopping_.IsSet() || breaking_.IsSet(); }

// Fixed-rate pacing: run n after the anchor starts at anchor + n periods, whatever Run took.
// The tick comparison is wrap-safe, so pacing goes on across the 32-bit wrap of the clock. The
// worker sleeps until the millisecond after the deadline, unless a terminate, stop or break
// request, or a new anchor (FSetRepeatTime), wakes it first.
void TZMThread4::ZMSleep(int32_t period) {
  bool slept = false;
  uint32_t now = 0;
  for (;;) {
    const uint64_t now64 = platform::TickCount64();
    now = static_cast<uint32_t>(now64);
    const uint32_t deadline =
        pacingBase_.load() + static_cast<uint32_t>(period) * static_cast<uint32_t>(pacingCount_.load());
    if (static_cast<int32_t>(now - deadline) > 0) break;
    if (CycleRequested()) break;
    platform::WaitUntil(pacingWakers_, now64 + (deadline - now) + 1);
    slept = true;
  }
  if (!slept) {
    // The run overran its slot (or a request is pending): the next deadlines count from now.
    pacingBase_.store(now);
    pacingCount_.store(0);
  }
}

void TZMThread4::ThreadProc() {
  // A failing Run must not take the process down; it is reported and the cycle goes on.
  auto guarded = [this](void (TZMThread4::*step)(), const char* what) {
    try {
      (this->*step)();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s failed: %s\n", GetName().c_str(), what, e.what());
    } catch (...) {
      std::fprintf(stderr, "%s: %s failed\n", GetName().c_str(), what);
    }
  };
  while (!terminating_.IsSet()) {
    Event::WaitAny(workSet_, INFINITE);
    if (!CycleRequested()) {
      remainingRuns_.store(runCount_.load());
      guarded(&TZMThread4::BeforeRun, "BeforeRun");
      while (remainingRuns_.load() != 0 && !CycleRequested()) {
        Event::WaitAny(workSet_, INFINITE);
        if (!CycleRequested()) {
          guarded(&TZMThread4::Run, "Run");
          runFinished_.Set();
          if (remainingRuns_.load() > 0 && remainingRuns_.fetch_sub(1) - 1 == 0 && !CycleRequested()) {
            stopping_.Set();
            running_.Reset();
          }
        }
        if (suspending_.IsSet()) {
          running_.Reset();
          suspended_.Set();
          suspending_.Reset();
        } else if (!CycleRequested()) {
          pacingCount_.fetch_add(1);
          const int32_t repeat = repeatTime_.load();
          const int32_t loopDelay = loopDelay_.load();
          if (repeat > 0) {
            ZMSleep(repeat);
          } else if (loopDelay > 0) {
            ZMSleep(loopDelay);
          }
        }
      }
      // A cycle of no runs stops like one whose runs are done, instead of starting again at once.
      if (remainingRuns_.load() == 0 && !CycleRequested()) {
        stopping_.Set();
        running_.Reset();
      }
      if (!terminating_.IsSet() && !breaking_.IsSet()) guarded(&TZMThread4::AfterRun, "AfterRun");
    }
    if (suspending_.IsSet()) suspending_.Reset();
    if (CycleRequested()) running_.Reset();
    if (breaking_.IsSet() || stopping_.IsSet()) {
      stopped_.Set();
      breaking_.Reset();
      stopping_.Reset();
    }
    loopFinished_.Set();
  }
  std::lock_guard lock(endMutex_);
  terminating_.Reset();
  suspending_.Reset();
  suspended_.Reset();
  stopping_.Reset();
  stopped_.Reset();
  breaking_.Reset();
  running_.Reset();
  terminated_.Set();
}
