#pragma once
// The first-come-first-served lock of a serial port and of a QSD protocol: owners follow arrival order.
#include "drivers/manipulator/core/kernel/ticket_lock.h"
#include "framework/zelmar_critical_section.h"

namespace Zelmar {

class QueuedCriticalSection : public CriticalSection {
 public:
  QueuedCriticalSection() = default;
  ~QueuedCriticalSection() override = default;

  // sleepMs is kept for callers of the spin lock's interface; waiters block instead of sleeping.
  // Not re-entrant.
  void Lock(int sleepMs = 0) override;
  void Unlock() override;
  uint32_t Owner() const { return queue_.Owner(); }
  uint32_t Queued() const { return queue_.Queued(); }

 private:
  TicketLock queue_;
};

}  // namespace Zelmar
