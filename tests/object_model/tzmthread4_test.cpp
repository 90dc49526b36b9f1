// The worker thread: suspended start, fixed-rate pacing on the fake clock (across the 32-bit
// wrap too), and the control events sent from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/tzmthread4.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace thread_test {

using platform::INFINITE;
using platform::WAIT_OBJECT_0;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class Worker : public TZMThread4 {
 public:
  Worker() { SetName("test worker"); }
  ~Worker() override {
    Terminate();
    WaitFor(INFINITE);
  }
  void BeforeRun() override { ++before; }
  void Run() override {
    int index;
    {
      std::lock_guard<std::mutex> hold(mutex);
      index = static_cast<int>(starts.size());
      starts.push_back(platform::TickCount());
    }
    if (runMs) platform::SleepMs(runMs(index));
    ++runs;
  }
  void AfterRun() override { ++after; }

  std::vector<uint32_t> Starts() {
    std::lock_guard<std::mutex> hold(mutex);
    return starts;
  }

  std::atomic<int> before{0}, runs{0}, after{0};
  std::function<uint32_t(int)> runMs;
  std::mutex mutex;
  std::vector<uint32_t> starts;
};

struct PacingCase {
  const char* name;
  uint64_t clockStart;
  std::vector<uint32_t> runMs;
  // Expected distance from each run's start to the next one's.
  std::vector<std::pair<uint32_t, uint32_t>> gaps;
};

TEST(TZMThread4Pacing, FixedRateOnTheFakeClock) {
  const std::vector<PacingCase> cases = {
      {"300 ms runs every 1000 ms", 1000000, {300, 300, 300, 300}, {{1000, 1001}, {1000, 1000}, {1000, 1000}}},
      // A 1500 ms run is followed at once by the next, which anchors the later ones.
      {"one overrun", 1000000, {300, 1500, 300, 300, 300}, {{1000, 1001}, {1500, 1500}, {1000, 1001}, {1000, 1000}}},
      // Deadlines and runs on both sides of the 32-bit wrap of the tick count.
      {"across the wrap", 0x100000000ull - 1500, {300, 300, 300, 300}, {{1000, 1001}, {1000, 1000}, {1000, 1000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeClock clock(c.clockStart);
    platform::ScopedClock use(clock);
    Worker w;
    w.runMs = [&c](int i) { return i < static_cast<int>(c.runMs.size()) ? c.runMs[i] : 0u; };
    w.FSetRepeatTime(1000);
    w.FSetRunCount(static_cast<int32_t>(c.runMs.size()));
    w.Resume();
    ASSERT_TRUE(WaitUntil([&] { return w.FGetStopped(); }));
    const std::vector<uint32_t> starts = w.Starts();
    ASSERT_EQ(starts.size(), c.runMs.size());
    for (size_t i = 0; i < c.gaps.size(); ++i) {
      const uint32_t gap = starts[i + 1] - starts[i];
      EXPECT_GE(gap, c.gaps[i].first) << "gap " << i;
      EXPECT_LE(gap, c.gaps[i].second) << "gap " << i;
    }
  }
}

TEST(TZMThread4States, SuspendedStartResumeAndRunCount) {
  Worker w;
  EXPECT_EQ(w.FGetStatus(), TZMThread4::StatusSuspended);
  EXPECT_EQ(w.before.load(), 0);
  w.FSetRunCount(3);
  w.Resume();
  ASSERT_TRUE(WaitUntil([&] { return w.FGetStopped(); }));
  EXPECT_EQ(w.before.load(), 1);
  EXPECT_EQ(w.runs.load(), 3);
  EXPECT_EQ(w.after.load(), 1);
  EXPECT_EQ(w.FGetStatus(), TZMThread4::StatusStopped);
  w.ResumeWait();  // a stopped thread resumes at once
  ASSERT_TRUE(WaitUntil([&] { return w.runs.load() == 6 && w.FGetStopped(); }));
  EXPECT_EQ(w.before.load(), 2);
  EXPECT_EQ(w.after.load(), 2);

  Worker pacing;  // between two runs of an endless cycle the thread counts as running
  pacing.FSetLoopDelay(60000);
  pacing.Resume();
  ASSERT_EQ(pacing.WaitForRunFinished(10000), WAIT_OBJECT_0);
  EXPECT_EQ(pacing.FGetStatus(), TZMThread4::StatusRunning);
}

TEST(TZMThread4States, ControlFromAnotherThread) {
  Worker w;
  w.FSetLoopDelay(1);
  auto control = [&](std::function<void()> op) { std::thread([op] { op(); }).join(); };

  control([&] { w.Resume(); });
  ASSERT_EQ(w.WaitForRunFinished(10000), WAIT_OBJECT_0);
  control([&] { w.Stop(); });
  ASSERT_TRUE(WaitUntil([&] { return w.FGetStopped(); }));
  EXPECT_EQ(w.after.load(), 1);  // stop ends the cycle with AfterRun

  control([&] { w.Resume(); });
  ASSERT_TRUE(WaitUntil([&] { return w.before.load() == 2; }));
  control([&] { w.Break(); });
  ASSERT_TRUE(WaitUntil([&] { return w.FGetStopped(); }));
  EXPECT_EQ(w.after.load(), 1);  // break ends it without

  control([&] { w.Resume(); });
  ASSERT_TRUE(WaitUntil([&] { return w.before.load() == 3; }));
  control([&] { w.Suspend(); });
  ASSERT_TRUE(WaitUntil([&] { return w.FGetStatus() == TZMThread4::StatusSuspended; }));
  const int runsWhenSuspended = w.runs.load();
  control([&] { w.Resume(); });
  ASSERT_TRUE(WaitUntil([&] { return w.runs.load() > runsWhenSuspended + 2; }));
  EXPECT_EQ(w.before.load(), 3);  // the same cycle goes on

  control([&] { w.Terminate(); });
  EXPECT_EQ(w.WaitFor(INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(w.FGetTerminated());
  EXPECT_EQ(w.FGetStatus(), TZMThread4::StatusTerminated);
  EXPECT_EQ(w.after.load(), 1);  // terminate runs no AfterRun
}

TEST(TZMThread4States, ATerminatedThreadIsNeverReportedRunning) {
  // Terminate wakes the worker and returns while the worker ends: its end must be the last word.
  for (int i = 0; i < 200; ++i) {
    Worker w;
    w.Resume();
    ASSERT_EQ(w.WaitForRunFinished(10000), WAIT_OBJECT_0);
    w.Terminate();
    ASSERT_EQ(w.WaitFor(INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(w.FGetStatus(), TZMThread4::StatusTerminated) << "round " << i;
  }
}

TEST(TZMThread4States, TerminateANeverStartedThread) {
  Worker w;
  w.Terminate();
  EXPECT_EQ(w.WaitFor(INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(w.before.load(), 0);
  EXPECT_TRUE(w.FGetThreadCreated());
}

TEST(TZMThread4States, DestroyingASuspendedThreadEndsIt) {
  auto* w = new Worker();
  delete w;  // the owner's Terminate and WaitFor, then the base's join
}

TEST(TZMThread4Settings, StoredAsDescribed) {
  Worker w;
  w.FSetRepeatTime(50);
  w.FSetLoopDelay(-5);
  EXPECT_EQ(w.FGetLoopDelay(), -1);
  EXPECT_EQ(w.FGetRepeatTime(), 0);
  w.FSetRepeatTime(-3);
  EXPECT_EQ(w.FGetRepeatTime(), -1);
  EXPECT_EQ(w.FGetLoopDelay(), 0);
  w.FSetRunCount(-5);
  EXPECT_EQ(w.FGetRunCount(), -5);
  w.FSetDeleteDelay(-9);
  EXPECT_EQ(w.FGetDeleteDelay(), -1);
  EXPECT_EQ(w.FGetSynchroDelay(), -1);
  EXPECT_EQ(w.FGetTerminateDelay(), -1);
  w.FSetPriority(2);
  EXPECT_EQ(w.FGetPriority(), 2);
  w.ForceTerminate();
  EXPECT_EQ(w.FGetStatus(), TZMThread4::StatusSuspended);
}

}  // namespace thread_test

namespace thread_test {

// With the fake clock standing still, the worker between two runs must be asleep in the clock
// (not polling it), and a request must end the pause without any time passing.
TEST(TZMThread4Pacing, PauseSleepsUntilTheDeadlineOrARequest) {
  platform::FakeClock clock(5000000, /*autoAdvance=*/false);
  platform::ScopedClock use(clock);
  Worker w;
  w.FSetRepeatTime(1000);
  w.Resume();
  ASSERT_EQ(w.WaitForRunFinished(10000), WAIT_OBJECT_0);
  ASSERT_TRUE(clock.WaitForSleepers(1, 10000));
  clock.Advance(1000);  // the deadline itself: the next run comes one millisecond after it
  ASSERT_TRUE(clock.WaitForSleepers(1, 10000));
  EXPECT_EQ(w.runs.load(), 1);
  clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return w.runs.load() == 2; }));
  ASSERT_TRUE(clock.WaitForSleepers(1, 10000));
  EXPECT_EQ(w.Starts()[1] - w.Starts()[0], 1001u);

  // A new period during a pause re-anchors it: the next run follows a millisecond later.
  w.FSetRepeatTime(60000);
  ASSERT_TRUE(WaitUntil([&] { return clock.Sleepers() == 1 && w.runs.load() == 2; }));
  clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return w.runs.load() == 3; }));
  ASSERT_TRUE(clock.WaitForSleepers(1, 10000));

  const uint64_t stoppedAt = clock.NowMs();
  w.Stop();  // ends the pause at once, with AfterRun
  ASSERT_TRUE(WaitUntil([&] { return w.FGetStopped(); }));
  EXPECT_EQ(w.after.load(), 1);
  EXPECT_EQ(w.runs.load(), 3);
  EXPECT_EQ(clock.NowMs(), stoppedAt);
  EXPECT_EQ(clock.Sleepers(), 0);
}

}  // namespace thread_test
