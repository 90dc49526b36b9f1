// Exclusion and re-entrancy of the library locks, checked across real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/tzmrwsync.h"
#include "framework/zelmar_critical_section.h"
#include "framework/zelmar_rwsync.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kGenerous = 30s;

// Starts fn on another thread. "Still waiting" is only checked as a time-out that passes
// whatever the machine's load; "got in" is waited for with a generous time-out.
template <typename Fn>
std::future<void> RunAsync(Fn fn) {
  return std::async(std::launch::async, std::move(fn));
}

}  // namespace

TEST(RWSync, NestedLockNeedsEveryUnlockBeforeAnotherThreadGetsIn) {
  Zelmar::RWSync sync;
  sync.Lock(0);
  sync.Lock(0);
  EXPECT_EQ(sync.LockDepth(), 2);
  sync.Unlock();
  EXPECT_EQ(sync.LockDepth(), 1);
  EXPECT_NE(sync.OwnerThreadId(), 0u);

  std::atomic<bool> started{false}, got{false};
  auto other = RunAsync([&] {
    started = true;
    sync.Lock(0);
    got = true;
    sync.Unlock();
  });
  while (!started) std::this_thread::yield();
  // The other thread has started and must still be outside while we hold depth 1.
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  EXPECT_FALSE(got);
  sync.Unlock();
  ASSERT_EQ(other.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(got);
  EXPECT_EQ(sync.OwnerThreadId(), 0u);
  EXPECT_EQ(sync.LockDepth(), 0);
}

TEST(TZMRWSync, ReadersOfTwoThreadsDoNotOverlap) {
  TZMRWSync sync;
  sync.BeginRead();
  std::atomic<bool> started{false};
  auto other = RunAsync([&] {
    started = true;
    sync.BeginRead();
    sync.EndRead();
  });
  while (!started) std::this_thread::yield();
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  sync.EndRead();
  ASSERT_EQ(other.wait_for(kGenerous), std::future_status::ready);
}

TEST(TZMRWSync, ReadThenWriteOnOneThreadIsReentrantAndNeedsBothReleases) {
  TZMRWSync sync;
  sync.BeginRead();
  sync.BeginWrite();  // would hang here if not re-entrant
  sync.Lock();
  sync.Acquire();
  EXPECT_EQ(sync.Sync()->LockDepth(), 4);
  sync.Release();
  sync.Unlock();
  sync.EndWrite();
  EXPECT_NE(sync.Sync()->OwnerThreadId(), 0u);
  sync.EndRead();
  EXPECT_EQ(sync.Sync()->OwnerThreadId(), 0u);
}

TEST(CriticalSection, ScopeGuardsTakeAndReleaseAndIgnoreNull) {
  Zelmar::CriticalSection section;
  {
    Zelmar::CriticalSection::Scope scope(&section, 1);
    EXPECT_NE(section.OwnerThreadId(), 0u);
    EXPECT_EQ(section.LockDepth(), 1);
  }
  EXPECT_EQ(section.OwnerThreadId(), 0u);
  { Zelmar::CriticalSection::Scope none(nullptr); }

  Zelmar::RWSync sync;
  {
    Zelmar::RWSync::ReadScope read(&sync);
    Zelmar::CriticalSection::Scope write(&sync);  // virtual Lock: re-entrant on an RWSync
    EXPECT_EQ(sync.LockDepth(), 2);
  }
  EXPECT_EQ(sync.OwnerThreadId(), 0u);
  { Zelmar::RWSync::ReadScope none(nullptr); }
}

// Many threads increment a plain counter under each lock kind; any overlap loses updates.
template <typename LockFn, typename UnlockFn>
void HammerCounter(LockFn lock, UnlockFn unlock) {
  constexpr int kThreads = 4, kRounds = 20000;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock();
        int64_t v = counter;
        counter = v + 1;
        unlock();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
}

TEST(Locks, ExcludeAcrossThreadsUnderContention) {
  Zelmar::CriticalSection section;
  HammerCounter([&] { section.Lock(1); }, [&] { section.Unlock(); });
  Zelmar::RWSync sync;
  HammerCounter(
      [&] {
        sync.Lock(0);
        sync.BeginRead(0);
      },
      [&] {
        sync.EndRead();
        sync.Unlock();
      });
  TZMRWSync object;
  HammerCounter([&] { object.BeginWrite(); }, [&] { object.EndWrite(); });
  EXPECT_EQ(section.OwnerThreadId(), 0u);
  EXPECT_EQ(sync.OwnerThreadId(), 0u);
}

TEST(Locks, WaiterBlockedOnLongHoldIsWokenByRelease) {
  // Several waiters pile up behind one holder; each must be woken in turn by the releases.
  Zelmar::RWSync sync;
  sync.Lock(0);
  constexpr int kWaiters = 3;
  std::atomic<int> inside{0}, started{0};
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.push_back(RunAsync([&] {
      ++started;
      sync.Lock(0);
      ++inside;
      sync.Unlock();
    }));
  }
  while (started < kWaiters) std::this_thread::yield();
  // Give them time to get past the spin and sleep on the lock word.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(inside.load(), 0);
  sync.Unlock();
  for (auto& w : waiters) ASSERT_EQ(w.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(inside.load(), kWaiters);
}
