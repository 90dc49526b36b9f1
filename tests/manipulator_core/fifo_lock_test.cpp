/*
 * Checks that two lock classes hand ownership over in order of arrival, and that one of them keeps
 * concurrent threads apart. ExpectArrivalOrder takes the lock and two callables, so both classes
 * run the same scenario although their enter and leave calls differ. Progress is watched through
 * Queued(), which counts the holder too, so each waiter is known to be in line before the next one
 * starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/kernel/queued_critical_section.h"
#include "drivers/manipulator/core/kernel/section_critical.h"

namespace {

using namespace std::chrono_literals;

// Waits (generously) until `count` callers hold or wait for the lock.
template <typename Lock>
bool WaitQueued(const Lock& lock, uint32_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (lock.Queued() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The holder keeps the lock while `waiters` threads arrive one after another; ownership must then
// pass in arrival order.
template <typename Lock, typename Enter, typename Leave>
void ExpectArrivalOrder(Lock& lock, Enter enter, Leave leave, int waiters) {
  std::mutex m;
  std::vector<int> order;
  std::vector<std::thread> threads;
  enter();
  // Read while this thread holds the lock, so the holder is included. With a base of 1, waiter i =
  // 2 is in line once the count reaches 4.
  const uint32_t base = lock.Queued();
  for (int i = 0; i < waiters; ++i) {
    // i is copied because the loop changes it while the thread may still be waiting.
    threads.emplace_back([&, i] {
      enter();
      {
        // A separate mutex protects the vector, so the record does not depend on the lock being
        // tested.
        std::lock_guard<std::mutex> lk(m);
        order.push_back(i);
      }
      leave();
    });
    ASSERT_TRUE(WaitQueued(lock, base + i + 1));
  }
  leave();
  for (auto& t : threads) t.join();
  std::vector<int> expected(waiters);
  for (int i = 0; i < waiters; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(lock.Owner(), 0u);
  EXPECT_EQ(lock.Queued(), 0u);
}

TEST(FifoLocks, SectionCriticalPassesOwnershipInArrivalOrder) {
  SectionCritical* section = SectionCritical::GetInstance();
  EXPECT_EQ(section, SectionCritical::GetInstance());
  ExpectArrivalOrder(
      *section, [&] { section->Enter(); }, [&] { section->Leave(); }, 2);
}

TEST(FifoLocks, QueuedCriticalSectionKeepsOrderBeyond128Waiters) {
  Zelmar::QueuedCriticalSection lock;
  // The holder and 150 waiters make 151 entries at the peak, beyond the 128 in the test's name.
  ExpectArrivalOrder(
      lock, [&] { lock.Lock(1); }, [&] { lock.Unlock(); }, 150);
}

TEST(FifoLocks, QueuedCriticalSectionExcludesAndNamesItsOwner) {
  Zelmar::QueuedCriticalSection lock;
  Zelmar::CriticalSection* asBase = &lock;  // ports hold it through the base
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        asBase->Lock(0);
        EXPECT_NE(lock.Owner(), 0u);
        ++counter;
        asBase->Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads add 2000 each. The counter is a plain int, so threads entering together could
  // lose increments and miss 8000.
  EXPECT_EQ(counter, 8000);
}

}  // namespace
