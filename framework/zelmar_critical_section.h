#pragma once
// The library's small exclusive lock: an owner word (thread id, 0 = free) and a depth.
// Uncontended it costs one compare-and-swap; a waiter spins briefly, then sleeps on the
// owner word until a release wakes it, so a long hold never burns a core.
#include <atomic>
#include <cstdint>

namespace Zelmar {

class CriticalSection {
 public:
  // Takes the lock on construction and releases it on destruction; a null lock is ignored.
  class Scope {
   public:
    explicit Scope(CriticalSection* section, int sleepMs = 0);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CriticalSection* section_;
  };

  CriticalSection() = default;
  virtual ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Not re-entrant: a holder that locks again waits for itself. sleepMs is accepted for the
  // callers' sake; a waiter blocks until the release instead of polling.
  virtual void Lock(int sleepMs = 0);
  // Releases one level; only the holder calls it.
  virtual void Unlock();

  // The holder's thread id, 0 when free (for tests and diagnostics).
  uint32_t OwnerThreadId() const noexcept { return owner_.load(std::memory_order_relaxed); }
  int32_t LockDepth() const noexcept { return depth_; }

 protected:
  // One compare-and-swap from free to self; returns the owner seen (0 when it was taken).
  uint32_t TryAcquire(uint32_t self) noexcept {
    uint32_t seen = 0;
    owner_.compare_exchange_strong(seen, self, std::memory_order_acquire, std::memory_order_relaxed);
    return seen;
  }
  // Waits until the lock is free and takes it for self.
  void AcquireContended(uint32_t self) noexcept;
  // Frees the owner word and wakes one waiter when there is one.
  void ReleaseOwner() noexcept;
  // True when self holds the lock. Only the holder ever stores its own id in the owner word,
  // so a relaxed look suffices to tell a re-entry from a contended lock.
  bool HeldBy(uint32_t self) const noexcept { return owner_.load(std::memory_order_relaxed) == self; }

  // Touched only by the holder; the owner word's acquire/release orders it between holders.
  int32_t depth_ = 0;

 private:
  std::atomic<uint32_t> owner_{0};
  std::atomic<uint32_t> waiters_{0};
};

}  // namespace Zelmar
