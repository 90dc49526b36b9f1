/*
 * Each Poll sleeps one tick and counts it; at the limit it sets the elapsed flag and stops the
 * thread.
 */
#include "drivers/manipulator/core/timer.h"

#include <chrono>
#include <thread>

Timer::Timer() : Zelmar::Thread(nullptr) { SetName("Timer"); }

Timer::~Timer() { Stop(); }

bool Timer::Start() {
  // Stopped before the reset, since a late tick of the old run would count towards the new one.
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
  std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
  // fetch_add returns the old count, so with a limit of 3 the third tick elapses.
  const int count = count_.fetch_add(1) + 1;
  if (count >= limit_.load()) {
    elapsed_.store(true);
    Zelmar::Thread::Stop();
  }
}
