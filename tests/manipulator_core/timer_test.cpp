/*
 * Checks a timer that counts ticks alongside the test, on a FakeClock put in place by ScopedClock,
 * so no test has to sit through the real intervals. With auto-advance off, a test moves time by
 * hand: it waits until the timer sleeps on the clock, advances, and reads the count.
 */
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
  // Equality also catches a timer that has counted too far.
  return timer.GetCount() == count;
}

TEST(Timer, ElapsesAfter300TicksOfTenMilliseconds) {
  platform::FakeClock clock(1000000, /*autoAdvance=*/false);
  platform::ScopedClock scoped(clock);
  // Declared after the clock and its scope, so it is destroyed first, while the clock it sleeps on
  // still exists.
  Timer timer;
  timer.SetLimit(300);
  ASSERT_TRUE(timer.Start());
  for (int tick = 0; tick < 300; ++tick) {
    // A sleeper on the clock shows that the timer is counting before time moves.
    ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs)) << "tick " << tick;
    EXPECT_FALSE(timer.IsElapsed()) << "tick " << tick;
    clock.Advance(Timer::kTickMs);
    ASSERT_TRUE(WaitCount(timer, tick + 1));
  }
  timer.WaitFor(1);
  EXPECT_TRUE(timer.IsElapsed());
  EXPECT_EQ(timer.GetCount(), 300);
  // 300 ticks of 10 ms are exactly 3000 ms, so the stepping adds no drift.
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
    // A limit of 0 still takes one tick, the same as a limit of 1.
    EXPECT_EQ(timer.GetCount(), 1);
  }
}

TEST(Timer, RestartEndsTheSleepingCountAndStartsAfresh) {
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

  // The old count sleeps until its 300th tick: the restart wakes it, without the clock moving,
  // and counts afresh.
  ASSERT_TRUE(timer.Start());
  // Five ticks of 10 ms make 50, and the restart itself takes no clock time.
  EXPECT_EQ(clock.NowMs(), 50u);
  ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs));
  EXPECT_EQ(timer.GetCount(), 0);
  EXPECT_FALSE(timer.IsElapsed());

  clock.Advance(Timer::kTickMs * 299);
  // Read straight after one jump of 2990 ms, without WaitCount: the count has to follow the clock,
  // not the number of wake-ups.
  EXPECT_EQ(timer.GetCount(), 299);
  EXPECT_FALSE(timer.IsElapsed());
  clock.Advance(Timer::kTickMs);
  timer.WaitFor(1);
  EXPECT_TRUE(timer.IsElapsed());
  EXPECT_EQ(timer.GetCount(), 300);
  EXPECT_EQ(clock.NowMs(), 50u + 3000u);
}

TEST(Timer, StopEndsTheCountAtOnceAndKeepsItsTicks) {
  platform::FakeClock clock(0, /*autoAdvance=*/false);
  platform::ScopedClock scoped(clock);
  Timer timer;
  timer.SetLimit(300);
  ASSERT_TRUE(timer.Start());
  ASSERT_TRUE(clock.WaitForSleepers(1, kGenerousMs));
  // 73 ms hold seven whole ticks; the remaining 3 ms do not count.
  clock.Advance(Timer::kTickMs * 7 + 3);
  timer.Stop();  // returns without the clock reaching the limit
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.IsElapsed());
  EXPECT_EQ(clock.Sleepers(), 0);
  // Another 100 ms after the stop must leave the count at 7.
  clock.Advance(Timer::kTickMs * 10);
  EXPECT_EQ(timer.GetCount(), 7);
}

}  // namespace
