#pragma once
// Events with manual and automatic reset, and waits for one or for any of several.
// Time-outs are real milliseconds (the injectable clock does not apply to them).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/api.h"

namespace platform {

inline constexpr uint32_t INFINITE = 0xFFFFFFFF;
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 0x102;

class PLATFORM_API Event {
 public:
  explicit Event(bool manualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();    // an automatic event releases one waiter and resets itself
  void Reset();
  bool IsSet() const;  // looks without consuming
  bool IsManualReset() const { return manual_; }

  // True when signalled within timeoutMs (0 tests, INFINITE waits for ever). Consumes an
  // automatic event.
  bool Wait(uint32_t timeoutMs = INFINITE);

  // Waits for any of the events: WAIT_OBJECT_0 + the index of the lowest signalled one (an
  // automatic one is consumed), or WAIT_TIMEOUT.
  static uint32_t WaitAny(const std::vector<Event*>& events, uint32_t timeoutMs);
  static uint32_t WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);

 private:
  struct Waiter;
  friend struct EventRegistry;
  const bool manual_;
  bool signalled_;
  std::vector<Waiter*> waiters_;
};

}  // namespace platform
