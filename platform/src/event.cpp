// Events over one process-wide mutex: a wait for several events registers one condition
// variable with each of them, so Set wakes exactly the threads that wait for that event.
#include "platform/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct Event::Waiter {
  std::condition_variable cv;
};

struct EventRegistry {
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }

  // Called with the mutex held: the lowest signalled event, consumed when automatic.
  static int TakeSignalled(Event* const* events, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      Event* e = events[i];
      if (e->signalled_) {
        if (!e->manual_) e->signalled_ = false;
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  static uint32_t WaitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(Mutex());
    int index = TakeSignalled(events, count);
    if (index >= 0) return WAIT_OBJECT_0 + index;
    if (timeoutMs == 0 || count == 0) return WAIT_TIMEOUT;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Event::Waiter waiter;
    for (size_t i = 0; i < count; ++i) events[i]->waiters_.push_back(&waiter);
    for (;;) {
      if (timeoutMs == INFINITE) {
        waiter.cv.wait(lock);
      } else if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
        index = TakeSignalled(events, count);
        break;
      }
      index = TakeSignalled(events, count);
      if (index >= 0) break;
    }
    for (size_t i = 0; i < count; ++i) {
      Event* e = events[i];
      auto it = std::find(e->waiters_.begin(), e->waiters_.end(), &waiter);
      if (it != e->waiters_.end()) e->waiters_.erase(it);
    }
    return index >= 0 ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
  }
};

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), signalled_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard<std::mutex> lock(EventRegistry::Mutex());
  signalled_ = true;
  // Every waiter re-checks; for an automatic event the first to look takes it, the rest wait on.
  for (Waiter* w : waiters_) w->cv.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(EventRegistry::Mutex());
  signalled_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(EventRegistry::Mutex());
  return signalled_;
}

bool Event::Wait(uint32_t timeoutMs) {
  Event* self = this;
  return EventRegistry::WaitAny(&self, 1, timeoutMs) == WAIT_OBJECT_0;
}

uint32_t Event::WaitAny(const std::vector<Event*>& events, uint32_t timeoutMs) {
  return EventRegistry::WaitAny(events.data(), events.size(), timeoutMs);
}

uint32_t Event::WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
  return EventRegistry::WaitAny(events.begin(), events.size(), timeoutMs);
}

}  // namespace platform
