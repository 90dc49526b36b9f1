/*
 * Derives the tick count from the clock while a worker thread rests until the limit is due. Start
 * and Stop, called from outside, bracket the run.
 */
#include "drivers/manipulator/core/kernel/timer.h"

#include <algorithm>

#include "platform/clock.h"

Timer::Timer() : Zelmar::Thread(nullptr) { SetName("Timer"); }

Timer::~Timer() { Stop(); }

bool Timer::Start() {
  Stop();
  count_.store(0);
  elapsed_.store(false);
  startMs_.store(platform::TickCount64());
  counting_.store(true);
  if (Zelmar::Thread::Start()) return true;
  counting_.store(false);
  return false;
}

void Timer::Stop() {
  Zelmar::Thread::Stop();
  WaitFor(1);
  // A count cut short keeps the ticks it had reached.
  if (counting_.exchange(false)) count_.store(TicksSinceStart());
}

int Timer::TicksSinceStart() const {
  const uint64_t ticks = (platform::TickCount64() - startMs_.load()) / kTickMs;
  // With a limit of 5, 73 ms give 7 ticks, capped to 5.
  return static_cast<int>(std::min<uint64_t>(ticks, static_cast<uint64_t>(Ticks())));
}

int Timer::GetCount() const { return counting_.load() ? TicksSinceStart() : count_.load(); }

void Timer::Poll() {
  if (!RestUntil(startMs_.load() + static_cast<uint64_t>(Ticks()) * kTickMs)) return;
  // Stored before counting_ drops, so that GetCount finds the final count when it switches to
  // count_.
  count_.store(Ticks());
  counting_.store(false);
  elapsed_.store(true);
  // Makes the worker loop end after this single step.
  Zelmar::Thread::Stop();
}
