#include <gtest/gtest.h>

#include <thread>

#include "drivers/manipulator/core/kernel/timer.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kGenerousMs = 30000;

// Waits (generously, in real time) until the timer has counted `count` ticks.
bool WaitCount(Timer& timer, int count) {
  for (uint32_t i = 0; i < kGenerousMs && timer.GetCount() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return timer.GetCount() == count;
}

TEST(Timer, ElapsesAfter300TicksOfTenMilliseconds) {
  platform::FakeClock clock(1000000, /*autoAdvance=*/false);
  platform::ScopedClock scoped(clock);
  Timer timer;
  timer.SetLimit(300);
  ASSERT_TRUE(timer.Start());
  for (int tick = 0; tick < 300; ++tick) {
    ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs)) << "tick " << tick;
    EXPECT_FALSE(timer.IsElapsed()) << "tick " << tick;
    clock.Advance(Timer::kTickMs);
    ASSERT_TRUE(WaitCount(timer, tick + 1));
  }
  timer.WaitFor(1);
  EXPECT_TRUE(timer.IsElapsed());
  EXPECT_EQ(timer.GetCount(), 300);
  EXPECT_EQ(clock.NowMs(), 1000000u + 3000u);
  EXPECT_FALSE(timer.IsRunning());
}

TEST(Timer, LimitZeroOrOneElapsesAfterTheFirstTick) {
  platform::FakeClock clock;  // sleeps pass at once
  platform::ScopedClock scoped(clock);
  for (int limit : {0, 1}) {
    Timer timer;
    timer.SetLimit(limit);
    ASSERT_TRUE(timer.Start());
    timer.WaitFor(1);
    EXPECT_TRUE(timer.IsElapsed());
    EXPECT_EQ(timer.GetCount(), 1);
  }
}

TEST(Timer, RestartWaitsForTheRunningCountAndStartsAfresh) {
  platform::FakeClock clock(0, /*autoAdvance=*/false);
  platform::ScopedClock scoped(clock);
  Timer timer;
  timer.SetLimit(300);
  ASSERT_TRUE(timer.Start());
  for (int tick = 0; tick < 5; ++tick) {
    ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs));
    clock.Advance(Timer::kTickMs);
    ASSERT_TRUE(WaitCount(timer, tick + 1));
  }
  ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs));
  EXPECT_EQ(timer.GetCount(), 5);

  bool restarted = false;
  std::thread restarter([&] { restarted = timer.Start(); });
  // The old count is asleep: the restart asks it to stop and can only go on once it wakes and leaves.
  for (int i = 0; i < 30000 && (timer.GetStatus() & Zelmar::Thread::kStopRequested) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(timer.GetStatus() & Zelmar::Thread::kStopRequested, 0);
  EXPECT_EQ(timer.GetCount(), 5);
  clock.Advance(Timer::kTickMs);
  restarter.join();
  ASSERT_TRUE(restarted);
  ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs));
  EXPECT_EQ(timer.GetCount(), 0);
  EXPECT_FALSE(timer.IsElapsed());

  clock.SetAutoAdvance(true);
  clock.Advance(Timer::kTickMs);
  timer.WaitFor(1);
  EXPECT_TRUE(timer.IsElapsed());
  EXPECT_EQ(timer.GetCount(), 300);

  timer.Stop();  // a stopped timer stops at once
  EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
