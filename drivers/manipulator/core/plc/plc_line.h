#pragma once
// Whose call goes next to a PLC. The link carries one call at a time, and a call to a PLC that
// does not answer holds it for the control's time-out. A stop waits for the call on the link only:
// the calls queued for the link meanwhile (the axes' block reads, other writes) go after it.
#include <atomic>
#include <cstdint>

#include "framework/zelmar_rwsync.h"

class PLCLine {
 public:
  // Marks the PLC calls its thread makes while it lives as a stop's.
  class Stop {
   public:
    Stop();
    ~Stop();
    Stop(const Stop&) = delete;
    Stop& operator=(const Stop&) = delete;
  };

  // Holds the link (the unit's lock) for one call. A stop's call goes as soon as the call on the
  // link is done; any other call lets every waiting stop go first, unless its thread holds the link
  // already (a composite operation), which it then keeps.
  class Turn {
   public:
    Turn(PLCLine& line, Zelmar::RWSync* lock);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PLCLine& line_;
    Zelmar::RWSync* lock_;
    bool stop_;
  };

  // Stops asking for the link or on it (for tests and diagnostics).
  int32_t StopsWaiting() const { return stopsWaiting_.load(); }

 private:
  std::atomic<int32_t> stopsWaiting_{0};  // stops asking for the link or on it
};
