#pragma once
// A first-come-first-served lock: each caller draws a ticket and owns the lock when it is served.
#include <atomic>
#include <cstdint>

namespace Zelmar {

class TicketLock {
 public:
  TicketLock() = default;
  TicketLock(const TicketLock&) = delete;
  TicketLock& operator=(const TicketLock&) = delete;

  // Blocks (after a short spin) until every earlier caller has unlocked. Not re-entrant.
  void Lock();
  void Unlock();
  // The owning thread's id, 0 when free.
  uint32_t Owner() const { return owner_.load(std::memory_order_acquire); }
  // Callers that hold or wait for the lock.
  uint32_t Queued() const;

 private:
  std::atomic<uint32_t> next_{0};
  std::atomic<uint32_t> serving_{0};
  std::atomic<uint32_t> owner_{0};
};

}  // namespace Zelmar
