#pragma once
// Millisecond ticks of the monotonic clock, and sleeping, behind one replaceable clock so that
// tests never wait for real seconds.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/api.h"

namespace platform {

// The time source behind TickCount, TickCount64 and SleepMs.
class PLATFORM_API Clock {
 public:
  virtual ~Clock();
  virtual uint64_t NowMs() = 0;  // monotonic milliseconds, never process-relative
  virtual void SleepMs(uint32_t ms) = 0;
};

// Milliseconds of the monotonic clock: 32-bit wrapping (0 is a sentinel in places) and 64-bit.
PLATFORM_API uint32_t TickCount();
PLATFORM_API uint64_t TickCount64();
// 0 gives up the rest of the time slice.
PLATFORM_API void SleepMs(uint32_t ms);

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

// A clock for tests. By default SleepMs advances the fake time at once; with auto-advance off,
// a sleeper blocks until another thread advances the time to its wake-up time.
class PLATFORM_API FakeClock : public Clock {
 public:
  explicit FakeClock(uint64_t startMs = 1000000, bool autoAdvance = true);

  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;

  void Advance(uint64_t ms);  // wakes the sleepers that are due
  void SetNow(uint64_t ms);
  void SetAutoAdvance(bool on);
  int Sleepers();  // threads blocked in SleepMs now
  // Waits (real time, at most timeoutMs) until at least `count` threads sleep; false on time-out.
  bool WaitForSleepers(int count, uint32_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t now_;
  bool autoAdvance_;
  int sleepers_ = 0;
};

}  // namespace platform
