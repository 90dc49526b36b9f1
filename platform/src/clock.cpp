// The system's monotonic clock and the replaceable clock behind the tick functions.
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/event.h"

namespace platform {
namespace {

std::atomic<Clock*> g_clock{nullptr};

uint64_t SystemNowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Both parts round down to whole milliseconds: 12 s and 345678901 ns give 12345.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SystemSleepMs(uint32_t ms) {
  if (ms == 0) ::sched_yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Event waits time out in real milliseconds; the loop covers a wait that ends a little early.
uint32_t SystemWaitUntil(const std::vector<Event*>& events, uint64_t deadlineMs) {
  for (;;) {
    const uint64_t now = SystemNowMs();
    // A last poll rather than a plain timeout, so an event already set at the deadline still wins.
    if (now >= deadlineMs) return Event::WaitAny(events, 0);
    const uint64_t left = deadlineMs - now;
    // INFINITE itself would wait without end, so a longer remainder is capped just below it and
    // the loop waits again for the rest.
    const uint32_t ms = left >= INFINITE ? INFINITE - 1 : static_cast<uint32_t>(left);
    const uint32_t result = Event::WaitAny(events, ms);
    if (result != WAIT_TIMEOUT) return result;
  }
}

}  // namespace

Clock::~Clock() = default;

uint64_t TickCount64() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? c->NowMs() : SystemNowMs();
}

// Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two ticks stays right across
// the wrap for shorter spans.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

void SleepMs(uint32_t ms) {
  Clock* c = g_clock.load(std::memory_order_acquire);
  if (c) c->SleepMs(ms);
  else SystemSleepMs(ms);
}

uint32_t WaitUntil(const std::vector<Event*>& events, uint64_t deadlineMs) {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? c->WaitUntil(events, deadlineMs) : SystemWaitUntil(events, deadlineMs);
}

// The clock stays the caller's. A thread that loaded the old pointer may still be sleeping in it
// after the exchange, so it must outlive such calls.
Clock* SetClockForTesting(Clock* clock) { return g_clock.exchange(clock, std::memory_order_acq_rel); }

FakeClock::FakeClock(uint64_t startMs, bool autoAdvance) : now_(startMs), autoAdvance_(autoAdvance) {}

uint64_t FakeClock::NowMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void FakeClock::SleepMs(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ms == 0) {
    lock.unlock();
    ::sched_yield();
    return;
  }
  if (autoAdvance_) {
    // No TimedWaiter needs waking here: SetAutoAdvance has already woken the registered ones, and
    // WaitUntil registers none while auto-advance is on.
    now_ += ms;
    changed_.notify_all();
    return;
  }
  const uint64_t wake = now_ + ms;
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= wake || autoAdvance_; });
  --sleepers_;
  if (now_ < wake) now_ = wake;  // auto-advance was switched on while we slept
  changed_.notify_all();
}

// A thread in WaitUntil: the events it waits for get one more, which the clock sets when the
// fake time reaches the deadline.
struct FakeClock::TimedWaiter {
  // Lives on the stack of the waiting WaitUntil, which takes it out of timedWaiters_ before
  // returning.
  uint64_t deadline;
  Event due{true};
};

uint32_t FakeClock::WaitUntil(const std::vector<Event*>& events, uint64_t deadlineMs) {
  const uint32_t set = Event::WaitAny(events, 0);
  if (set != WAIT_TIMEOUT) return set;
  TimedWaiter waiter{deadlineMs};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (autoAdvance_ || now_ >= deadlineMs) {
      // The maximum keeps a past deadline from turning time back: at 500 with deadline 300 the
      // clock stays at 500.
      now_ = std::max(now_, deadlineMs);
      changed_.notify_all();
      return WAIT_TIMEOUT;
    }
    // Registered under the same lock as the deadline check, so no Advance can slip in between and
    // leave this waiter asleep.
    timedWaiters_.push_back(&waiter);
    ++sleepers_;
    changed_.notify_all();
  }
  std::vector<Event*> all = events;
  // Added last so the caller's events keep their indexes; with two events, due is index 2, which
  // is reported as WAIT_TIMEOUT below.
  all.push_back(&waiter.due);
  // Waits without holding mutex_, which Advance needs in order to set due.
  const uint32_t result = Event::WaitAny(all, INFINITE);
  std::lock_guard<std::mutex> lock(mutex_);
  timedWaiters_.erase(std::find(timedWaiters_.begin(), timedWaiters_.end(), &waiter));
  --sleepers_;
  if (result == WAIT_OBJECT_0 + events.size() && now_ < deadlineMs) now_ = deadlineMs;  // auto-advance came on
  changed_.notify_all();
  return result == WAIT_OBJECT_0 + events.size() ? WAIT_TIMEOUT : result;
}

// Callers hold mutex_, which keeps each listed waiter alive during the loop; waiters remove
// themselves once awake.
void FakeClock::WakeDueWaiters() {
  for (TimedWaiter* waiter : timedWaiters_) {
    if (autoAdvance_ || now_ >= waiter->deadline) waiter->due.Set();
  }
}

void FakeClock::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ += ms;
  WakeDueWaiters();
  changed_.notify_all();
}

void FakeClock::SetNow(uint64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = ms;
  WakeDueWaiters();
  changed_.notify_all();
}

void FakeClock::SetAutoAdvance(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  autoAdvance_ = on;
  WakeDueWaiters();
  changed_.notify_all();
}

int FakeClock::Sleepers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleepers_;
}

// The timeout runs in real time, not fake time. Waiting here before Advance makes sure the other
// threads have fixed their wake times; a sleep begun after the Advance would count from the later
// time.
bool FakeClock::WaitForSleepers(int count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sleepers_ >= count; });
}

}  // namespace platform
