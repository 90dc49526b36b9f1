#include "drivers/manipulator/core/kernel/ticket_lock.h"

#include "framework/zelmar_thread_id.h"

namespace Zelmar {
namespace {
constexpr int kSpinTries = 64;
}

void TicketLock::Lock() {
  const uint32_t ticket = next_.fetch_add(1, std::memory_order_relaxed);
  uint32_t serving = serving_.load(std::memory_order_acquire);
  for (int i = 0; serving != ticket && i < kSpinTries; ++i) {
    serving = serving_.load(std::memory_order_acquire);
  }
  while (serving != ticket) {
    serving_.wait(serving, std::memory_order_acquire);
    serving = serving_.load(std::memory_order_acquire);
  }
  owner_.store(CurrentThreadId(), std::memory_order_release);
}

void TicketLock::Unlock() {
  owner_.store(0, std::memory_order_release);
  serving_.fetch_add(1, std::memory_order_release);
  serving_.notify_all();
}

uint32_t TicketLock::Queued() const {
  return next_.load(std::memory_order_acquire) - serving_.load(std::memory_order_acquire);
}

}  // namespace Zelmar
