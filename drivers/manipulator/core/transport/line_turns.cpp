/*
 * Grants the line by tickets, with one pair of counters per lane.
 */
#include "drivers/manipulator/core/transport/line_turns.h"

namespace Zelmar {

void LineTurns::Take(Lane lane) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t ticket = next_[lane]++;
  changed_.wait(lock, [&] {
    if (held_ || serving_[lane] != ticket) return false;
    // With next_[1] at 3 and serving_[1] at 2, one lane 1 ticket is pending, so lane 0 waits.
    for (int higher = lane + 1; higher < kLanes; ++higher)
      if (serving_[higher] != next_[higher]) return false;  // a frame of a higher lane waits
    return true;
  });
  held_ = true;
  heldLane_ = lane;
}

void LineTurns::Give() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    ++serving_[heldLane_];
  }
  // Waking a single waiter could pick one whose turn has not come.
  changed_.notify_all();
}

}  // namespace Zelmar
