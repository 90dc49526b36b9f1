#pragma once
// Whose frame goes next on a shared serial line: first come, first served within a lane, and the
// frames of a higher lane before those of a lower one that wait, once the frame on the line is
// done. A stop's first try goes ahead of the commands (and first of all when its controller
// answered its last frame, so a silent controller's try does not hold up an answering one's).
// Stops' first tries are few (one per stop and controller), so the commands still get their turns.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Zelmar {

class LineTurns {
 public:
  enum Lane : int { kInTurn = 0, kAhead = 1, kFirst = 2 };

  LineTurns() = default;
  LineTurns(const LineTurns&) = delete;
  LineTurns& operator=(const LineTurns&) = delete;

  // Blocks until the caller's frame may go. Not re-entrant.
  void Take(Lane lane);
  void Give();

  // Holds the line for one frame.
  class Turn {
   public:
    Turn(LineTurns& turns, Lane lane) : turns_(turns) { turns_.Take(lane); }
    ~Turn() { turns_.Give(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    LineTurns& turns_;
  };

 private:
  static constexpr int kLanes = 3;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Per lane: the tickets drawn so far, and the one whose turn is next.
  std::array<uint64_t, kLanes> next_{};
  std::array<uint64_t, kLanes> serving_{};
  bool held_ = false;
  Lane heldLane_ = kInTurn;
};

}  // namespace Zelmar
