#include "drivers/manipulator/core/kernel/timer.h"

#include "platform/clock.h"

Timer::Timer() : Zelmar::Thread(nullptr) { SetName("Timer"); }

Timer::~Timer() { Stop(); }

bool Timer::Start() {
  Stop();
  count_.store(0);
  elapsed_.store(false);
  return Zelmar::Thread::Start();
}

void Timer::Stop() {
  Zelmar::Thread::Stop();
  WaitFor(1);
}

void Timer::Poll() {
  platform::SleepMs(kTickMs);
  const int count = count_.fetch_add(1) + 1;
  if (count >= limit_.load()) {
    elapsed_.store(true);
    Zelmar::Thread::Stop();
  }
}
