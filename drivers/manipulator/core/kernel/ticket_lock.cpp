/*
 * Serves callers in the order of their tickets: Lock draws a number from next_ and waits until
 * serving_ reaches it, first spinning, then asleep on a futex. Unlock advances serving_ and raises
 * the word of the slot where the next ticket waits.
 */
#include "drivers/manipulator/core/kernel/ticket_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "framework/zelmar_thread_id.h"

namespace Zelmar {
namespace {

constexpr int kSpinTries = 64;

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void TicketLock::Lock() {
  const uint32_t ticket = next_.fetch_add(1, std::memory_order_relaxed);
  for (int i = 0; i < kSpinTries; ++i) {
    if (serving_.load(std::memory_order_acquire) == ticket) {
      owner_.store(CurrentThreadId(), std::memory_order_release);
      return;
    }
  }
  // Tickets 2 and 130 both use slot 2, so a woken thread must check serving_ again.
  std::atomic<uint32_t>& word = slots_[ticket % kSlots].word;
  for (;;) {
    const uint32_t seen = word.load(std::memory_order_acquire);
    if (serving_.load(std::memory_order_acquire) == ticket) break;
    // An unlock between the two loads changed the word: the wait returns at once.
    sleepers_.fetch_add(1, std::memory_order_acq_rel);
    if (serving_.load(std::memory_order_acquire) != ticket) FutexWait(&word, seen);
    sleepers_.fetch_sub(1, std::memory_order_acq_rel);
  }
  owner_.store(CurrentThreadId(), std::memory_order_release);
}

void TicketLock::Unlock() {
  // Cleared before serving_ advances; later, it could wipe out the id the next owner has just
  // stored.
  owner_.store(0, std::memory_order_release);
  const uint32_t next = serving_.fetch_add(1, std::memory_order_acq_rel) + 1;
  std::atomic<uint32_t>& word = slots_[next % kSlots].word;
  word.fetch_add(1, std::memory_order_acq_rel);
  // Wakes the whole slot, since a single wake could reach a sharer whose turn has not come.
  if (sleepers_.load(std::memory_order_acquire) != 0) FutexWakeAll(&word);
}

uint32_t TicketLock::Queued() const {
  // Unsigned subtraction stays right when the counters wrap.
  return next_.load(std::memory_order_acquire) - serving_.load(std::memory_order_acquire);
}

}  // namespace Zelmar
