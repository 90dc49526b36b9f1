// Thread ids, the tick clock with its fake for tests, and events across threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/threads.h"

using namespace platform;

namespace {
// Long enough never to expire on a loaded machine; only reached when something is broken.
constexpr uint32_t kGenerous = 10000;
}  // namespace

TEST(Threads, IdsAreNonzeroAndDistinctAndNamesAreCut) {
  const uint32_t mine = CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, CurrentThreadId());
  uint32_t other = 0;
  std::string name;
  std::thread t([&] {
    other = CurrentThreadId();
    SetCurrentThreadName("KTH9 device poll thread");
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
  });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  EXPECT_EQ(name, "KTH9 device pol");
}

TEST(Clock, SystemTicksAreMonotonicAndWrapSafe) {
  const uint64_t a = TickCount64();
  SleepMs(0);
  SleepMs(2);
  EXPECT_GE(TickCount64(), a + 2);
  EXPECT_EQ(static_cast<uint32_t>(TickCount64() - a) <= 10000u, true);
  EXPECT_TRUE(TicksReached(5, 0xFFFFFFF0u));  // across the wrap
  EXPECT_FALSE(TicksReached(0xFFFFFFF0u, 5));
  EXPECT_TRUE(TicksReached(7, 7));
}

TEST(Clock, FakeClockAdvancesOnSleepAndWraps) {
  FakeClock fake(0xFFFFFFFFull - 5);
  {
    ScopedClock scope(fake);
    const uint32_t start = TickCount();
    SleepMs(1000000);  // no real wait
    EXPECT_EQ(TickCount64(), 0xFFFFFFFFull - 5 + 1000000);
    EXPECT_TRUE(TicksReached(TickCount(), start + 1000000));
    EXPECT_LT(TickCount(), start);  // wrapped
  }
  EXPECT_EQ(SetClockForTesting(nullptr), nullptr);  // the system clock is back
}

TEST(Clock, ManualFakeClockWakesSleepersWhenAdvanced) {
  FakeClock fake(1000, /*autoAdvance=*/false);
  ScopedClock scope(fake);
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    SleepMs(500);
    woke = true;
  });
  ASSERT_TRUE(fake.WaitForSleepers(1, kGenerous));
  fake.Advance(499);
  EXPECT_FALSE(woke.load());  // not due yet; the sleeper may not have run, but must not have woken
  fake.Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(fake.NowMs(), 1500u);
}

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  Event e(/*manualReset=*/true);
  EXPECT_FALSE(e.Wait(0));
  EXPECT_FALSE(e.Wait(20));  // times out
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { released += e.Wait(kGenerous) ? 1 : 0; });
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(e.IsSet());
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  Event e(/*manualReset=*/false, /*initiallySet=*/true);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));  // consumed
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&] {
    if (e.Wait(kGenerous)) ++released;
  });
  e.Set();
  // Exactly one waiter gets it; a second Set releases the other.
  while (released.load() == 0) std::this_thread::yield();
  EXPECT_FALSE(e.IsSet());
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_FALSE(e.IsSet());
}

TEST(Event, WaitAnyGivesTheLowestSignalledAndTimesOut) {
  Event a(true), b(false), c(false);
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 0), WAIT_TIMEOUT);
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 20), WAIT_TIMEOUT);
  c.Set();
  b.Set();
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, 0), WAIT_TIMEOUT);
  std::thread setter([&] {
    SleepMs(10);
    c.Set();
  });
  EXPECT_EQ(Event::WaitAny({&a, &b, &c}, kGenerous), WAIT_OBJECT_0 + 2);
  setter.join();
  a.Set();
  EXPECT_EQ(Event::WaitAny({&a, &b}, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(Event::WaitAny({&a, &b}, INFINITE), WAIT_OBJECT_0);  // manual: still set
}

TEST(Event, ManyThreadsHandOffWithoutLosingSignals) {
  Event ping(false), pong(false);
  constexpr int kRounds = 2000;
  std::thread peer([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(ping.Wait(kGenerous));
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    ASSERT_TRUE(pong.Wait(kGenerous));
  }
  peer.join();
}

TEST(Clock, WaitUntilEndsAtTheDeadlineOrAtAnEvent) {
  Event a(true), b(false);
  // The system clock: a real wait that ends at its deadline, not before.
  const uint64_t deadline = TickCount64() + 20;
  EXPECT_EQ(WaitUntil({&a, &b}, deadline), WAIT_TIMEOUT);
  EXPECT_GE(TickCount64(), deadline);
  b.Set();
  EXPECT_EQ(WaitUntil({&a, &b}, TickCount64() + 100000), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(b.IsSet());  // consumed

  // The fake clock jumps to the deadline when nothing is set.
  FakeClock automatic(5000);
  {
    ScopedClock scope(automatic);
    EXPECT_EQ(WaitUntil({&a, &b}, 9000), WAIT_TIMEOUT);
    EXPECT_EQ(TickCount64(), 9000u);
    a.Set();
    EXPECT_EQ(WaitUntil({&a, &b}, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(TickCount64(), 9000u);
    a.Reset();
  }

  // Standing still, it wakes the waiter when advanced to the deadline, or when an event is set.
  FakeClock manual(1000, /*autoAdvance=*/false);
  ScopedClock scope(manual);
  uint32_t result = 0;
  std::thread waiter([&] { result = WaitUntil({&a, &b}, 1500); });
  ASSERT_TRUE(manual.WaitForSleepers(1, kGenerous));
  manual.Advance(499);
  ASSERT_TRUE(manual.WaitForSleepers(1, kGenerous));  // still asleep
  manual.Advance(1);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  std::thread woken([&] { result = WaitUntil({&a, &b}, 1000000); });
  ASSERT_TRUE(manual.WaitForSleepers(1, kGenerous));
  b.Set();
  woken.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(manual.NowMs(), 1500u);
  EXPECT_EQ(manual.Sleepers(), 0);
}
