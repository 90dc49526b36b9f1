#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "drivers/manipulator/core/kernel/zelmar_thread.h"
#include "platform/clock.h"

namespace {

using namespace std::chrono_literals;

// A worker whose steps can be held at a gate and counted.
class GatedWorker : public Zelmar::Thread {
 public:
  GatedWorker() { SetName("gated worker"); }
  ~GatedWorker() override {
    Open();
    Stop();
    WaitFor(1);
  }

  void Close() {
    std::lock_guard<std::mutex> lk(m_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lk(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits until the worker has made more than `steps` steps.
  bool WaitSteps(int steps) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, 30s, [&] { return steps_ > steps; });
  }
  // Waits until the worker stands at the closed gate.
  bool WaitAtGate() {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, 30s, [&] { return atGate_; });
  }
  int Steps() {
    std::lock_guard<std::mutex> lk(m_);
    return steps_;
  }

 protected:
  void Poll() override {
    std::unique_lock<std::mutex> lk(m_);
    atGate_ = true;
    cv_.notify_all();
    cv_.wait(lk, [&] { return open_; });
    atGate_ = false;
    ++steps_;
    cv_.notify_all();
    lk.unlock();
    std::this_thread::sleep_for(1ms);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = true;
  bool atGate_ = false;
  int steps_ = 0;
};

TEST(ZelmarThread, RunsStepsUntilStoppedAndReportsTheStates) {
  GatedWorker w;
  EXPECT_EQ(w.GetStatus(), 0);
  EXPECT_EQ(w.GetPeriod(), 0);
  ASSERT_TRUE(w.Start());
  EXPECT_TRUE(w.IsRunning());
  ASSERT_TRUE(w.WaitSteps(3));
  w.Close();
  ASSERT_TRUE(w.WaitAtGate());
  w.Stop();
  EXPECT_EQ(w.GetStatus(), Zelmar::Thread::kRunning | Zelmar::Thread::kStopRequested);
  w.Open();
  w.WaitFor(1);
  EXPECT_EQ(w.GetStatus(), 0);
  EXPECT_FALSE(w.IsRunning());
}

TEST(ZelmarThread, StartWhileRunningWithdrawsAPendingStop) {
  GatedWorker w;
  ASSERT_TRUE(w.Start());
  w.Close();
  ASSERT_TRUE(w.WaitAtGate());
  w.Stop();
  ASSERT_TRUE(w.Start());  // the same worker carries on
  EXPECT_EQ(w.GetStatus(), Zelmar::Thread::kRunning);
  const int before = w.Steps();
  w.Open();
  ASSERT_TRUE(w.WaitSteps(before + 2));
  EXPECT_TRUE(w.IsRunning());
}

TEST(ZelmarThread, RestartsAfterAStopAsOftenAsAsked) {
  GatedWorker w;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.WaitSteps(i));
    w.Stop();
    if (i % 2 == 0) w.WaitFor(1);  // odd rounds restart a worker that may still be leaving
  }
  w.Stop();
  w.WaitFor(1);
  EXPECT_FALSE(w.IsRunning());
}

TEST(ZelmarThread, DestroyingARunningWorkerStopsAndJoinsIt) {
  auto w = std::make_unique<GatedWorker>();
  ASSERT_TRUE(w->Start());
  ASSERT_TRUE(w->WaitSteps(1));
  w.reset();  // must neither hang nor leave a thread behind
  SUCCEED();
}

// A worker that paces itself as the axes and the manipulator do: a rest of 10 ms, then a step.
class RestingWorker : public Zelmar::Thread {
 public:
  RestingWorker() { SetName("resting worker"); }
  ~RestingWorker() override {
    Stop();
    WaitFor(1);
  }
  std::atomic<int> steps{0};
  std::atomic<int> restsCut{0};

 protected:
  void Poll() override {
    if (!Rest(10)) {
      ++restsCut;
      return;
    }
    ++steps;
  }
};

TEST(ZelmarThread, RestsUntilTheStepIsDueOrAStopComes) {
  platform::FakeClock clock(0, /*autoAdvance=*/false);
  platform::ScopedClock scoped(clock);
  RestingWorker w;
  ASSERT_TRUE(w.Start());
  for (int step = 1; step <= 3; ++step) {
    ASSERT_TRUE(clock.WaitForSleepers(1, 30000));
    EXPECT_EQ(w.steps.load(), step - 1);
    clock.Advance(9);  // not due yet: the worker sleeps on
    EXPECT_EQ(w.steps.load(), step - 1);
    clock.Advance(1);
    for (int i = 0; i < 30000 && w.steps.load() < step; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(w.steps.load(), step);
  }
  ASSERT_TRUE(clock.WaitForSleepers(1, 30000));

  // A stop withdrawn by a start before the worker saw it leaves the rest running.
  w.Stop();
  ASSERT_TRUE(w.Start());
  ASSERT_TRUE(clock.WaitForSleepers(1, 30000));
  EXPECT_TRUE(w.IsRunning());

  // A stop ends the rest at once, the clock standing still.
  w.Stop();
  w.WaitFor(1);
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(clock.NowMs(), 30u);
  EXPECT_EQ(w.steps.load(), 3);
  EXPECT_EQ(clock.Sleepers(), 0);
}

}  // namespace
