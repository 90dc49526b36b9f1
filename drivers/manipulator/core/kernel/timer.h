#pragma once
// A one-shot timer of 10 ms ticks on a thread of its own. The thread sleeps once, until the
// limit's last tick is due (or a stop comes); the ticks counted so far are read off the clock.
#include <atomic>
#include <cstdint>

#include "drivers/manipulator/core/kernel/zelmar_thread.h"

class Timer : public Zelmar::Thread {
 public:
  static constexpr int kTickMs = 10;

  Timer();
  ~Timer() override;

  void SetLimit(int ticks) { limit_.store(ticks); }
  // Stops and waits for a running count, then counts afresh from 0.
  bool Start();
  // Stops the count and waits for its thread.
  void Stop();
  bool IsElapsed() const { return elapsed_.load(); }
  // Whole ticks since Start while the count runs (at most the limit); else where it ended.
  int GetCount() const;

 protected:
  void Poll() override;

 private:
  // A limit of 0 or 1 elapses after the first tick.
  int Ticks() const { return limit_.load() > 1 ? limit_.load() : 1; }
  int TicksSinceStart() const;

  std::atomic<int> limit_{0};
  std::atomic<int> count_{0};
  std::atomic<bool> counting_{false};
  std::atomic<uint64_t> startMs_{0};
  std::atomic<bool> elapsed_{false};
};
