#pragma once
// Millisecond ticks of the monotonic clock, and sleeping, behind one replaceable clock so that
// tests never wait for real seconds.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/api.h"

namespace platform {

class Event;

// The time source behind TickCount, TickCount64, SleepMs and WaitUntil.
class PLATFORM_API Clock {
 public:
  virtual ~Clock();
  virtual uint64_t NowMs() = 0;  // monotonic milliseconds, never process-relative
  virtual void SleepMs(uint32_t ms) = 0;
  // Blocks until one of the events is set or the clock reaches deadlineMs (a TickCount64 time):
  // WAIT_OBJECT_0 + the index of the lowest set event (an automatic one is consumed), else
  // WAIT_TIMEOUT. The waiter sleeps: nothing runs until an event or the deadline wakes it.
  virtual uint32_t WaitUntil(const std::vector<Event*>& events, uint64_t deadlineMs) = 0;
};

// Milliseconds of the monotonic clock: 32-bit wrapping (0 is a sentinel in places) and 64-bit.
PLATFORM_API uint32_t TickCount();
PLATFORM_API uint64_t TickCount64();
// 0 gives up the rest of the time slice.
PLATFORM_API void SleepMs(uint32_t ms);
// The installed clock's WaitUntil (see Clock).
PLATFORM_API uint32_t WaitUntil(const std::vector<Event*>& events, uint64_t deadlineMs);

// Wrap-safe: true when the 32-bit tick `now` is at or past `then`.
inline bool TicksReached(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then) >= 0; }

// Replaces the process's clock (null restores the system clock); returns the previous one, null
// for the system clock. The clock must outlive its use.
PLATFORM_API Clock* SetClockForTesting(Clock* clock);

// Installs a clock for a scope and puts the previous one back.
class PLATFORM_API ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) : previous_(SetClockForTesting(&clock)) {}
  ~ScopedClock() { SetClockForTesting(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// A clock for tests. By default SleepMs and WaitUntil advance the fake time at once (WaitUntil
// to its deadline, unless an event is set already); with auto-advance off, a sleeper blocks
// until another thread advances the time to its wake-up time (or sets one of its events).
class PLATFORM_API FakeClock : public Clock {
 public:
  explicit FakeClock(uint64_t startMs = 1000000, bool autoAdvance = true);

  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  uint32_t WaitUntil(const std::vector<Event*>& events, uint64_t deadlineMs) override;

  void Advance(uint64_t ms);  // wakes the sleepers that are due
  void SetNow(uint64_t ms);
  void SetAutoAdvance(bool on);
  int Sleepers();  // threads blocked in SleepMs or WaitUntil now
  // Waits (real time, at most timeoutMs) until at least `count` threads sleep; false on time-out.
  bool WaitForSleepers(int count, uint32_t timeoutMs);

 private:
  struct TimedWaiter;
  void WakeDueWaiters();  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t now_;
  bool autoAdvance_;
  int sleepers_ = 0;
  std::vector<TimedWaiter*> timedWaiters_;
};

}  // namespace platform
