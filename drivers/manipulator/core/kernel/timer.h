#pragma once
// A one-shot timer counting 10 ms ticks on a thread of its own.
#include <atomic>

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
  int GetCount() const { return count_.load(); }

 protected:
  void Poll() override;

 private:
  std::atomic<int> limit_{0};
  std::atomic<int> count_{0};
  std::atomic<bool> elapsed_{false};
};
