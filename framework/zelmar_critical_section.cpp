#include "framework/zelmar_critical_section.h"

#include "framework/zelmar_thread_id.h"

namespace Zelmar {

namespace {
// Short enough that a waiter on a long hold costs nothing measurable, long enough to ride
// out the few instructions of a typical container operation.
constexpr int kSpinRounds = 64;

inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace

CriticalSection::Scope::Scope(CriticalSection* section, int sleepMs) : section_(section) {
  if (section_) section_->Lock(sleepMs);
}

CriticalSection::Scope::~Scope() {
  if (section_) section_->Unlock();
}

CriticalSection::~CriticalSection() = default;

void CriticalSection::Lock(int /*sleepMs*/) {
  const uint32_t self = CurrentThreadId();
  if (TryAcquire(self) != 0) AcquireContended(self);
  ++depth_;
}

void CriticalSection::Unlock() {
  if (--depth_ == 0) ReleaseOwner();
}

void CriticalSection::AcquireContended(uint32_t self) noexcept {
  for (int i = 0; i < kSpinRounds; ++i) {
    if (owner_.load(std::memory_order_relaxed) == 0 && TryAcquire(self) == 0) return;
    CpuRelax();
  }
  // Announce the waiter before the last look at the owner word: a release either sees the
  // count and wakes us, or happened before that look and we find the lock free.
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  for (;;) {
    uint32_t seen = 0;
    if (owner_.compare_exchange_strong(seen, self, std::memory_order_seq_cst, std::memory_order_seq_cst)) break;
    owner_.wait(seen, std::memory_order_seq_cst);
  }
  waiters_.fetch_sub(1, std::memory_order_relaxed);
}

void CriticalSection::ReleaseOwner() noexcept {
  owner_.exchange(0, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) != 0) owner_.notify_one();
}

}  // namespace Zelmar
