#pragma once
// A first-come-first-served lock: each caller draws a ticket and owns the lock when it is served.
// A waiter sleeps on the word of its ticket's slot, so an unlock wakes the next owner only, never
// every waiter of the queue (several axes on one serial line hand the port on thousands of times
// a second).
#include <array>
#include <atomic>
#include <cstdint>

namespace Zelmar {

class TicketLock {
 public:
  // Waiters beyond this share slots: still served in order, woken a little more often.
  static constexpr uint32_t kSlots = 128;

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
  struct alignas(64) Slot {
    std::atomic<uint32_t> word{0};  // raised when its ticket is served
  };

  std::atomic<uint32_t> next_{0};
  std::atomic<uint32_t> serving_{0};
  std::atomic<uint32_t> owner_{0};
  std::atomic<uint32_t> sleepers_{0};
  std::array<Slot, kSlots> slots_{};
};

}  // namespace Zelmar
