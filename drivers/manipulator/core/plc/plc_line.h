#pragma once
// Whose call goes next to a PLC. The link carries one call at a time, and a call to a PLC that
// does not answer holds it for the control's time-out. Each call carries its lane, as a frame on a
// serial line does (LineTurns): a stop's calls wait for the call on the link only, and go before
// the calls queued for the link meanwhile (the axes' block reads, other writes).
#include <atomic>
#include <cstdint>

#include "drivers/manipulator/core/transport/line_turns.h"
#include "framework/zelmar_rwsync.h"

class PLCLine {
 public:
  enum Lane : int { kInTurn = Zelmar::LineTurns::kInTurn, kStop = Zelmar::LineTurns::kAhead };

  // Holds the link (the unit's lock) for one call of its lane, once the call's turn has come. A
  // thread that holds the link already (a composite operation) keeps it: the call is part of that
  // one and takes no turn of its own. No call waits for its turn holding the link.
  class Turn {
   public:
    Turn(PLCLine& line, Zelmar::RWSync* lock, Lane lane = kInTurn);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PLCLine& line_;
    Zelmar::RWSync* lock_;
    bool ownTurn_ = false;  // false within a composite operation
    bool stop_ = false;
  };

  // Stops asking for the link or on it (for tests and diagnostics).
  int32_t StopsWaiting() const { return stopsWaiting_.load(); }

 private:
  Zelmar::LineTurns turns_;
  std::atomic<int32_t> stopsWaiting_{0};  // stops asking for the link or on it
};
