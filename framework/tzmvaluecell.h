#pragma once
// A current or last value of a signal or slot. Small plain values live in an atomic, so a
// delivery stores them without taking the owner's lock; other values (texts) are read and
// written under the owner's lock.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "framework/tzmrwsync.h"

// The zero value of a value type: false, 0, 0.0, null or empty text.
template <typename T>
T TZMZeroValue() {
  return T{};
}

template <typename T, bool Plain = std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(uint64_t)>
class TZMValueCell {
 public:
  void Store(const TZMRWSync&, T value) { value_.store(value, std::memory_order_release); }
  T Load(const TZMRWSync&) const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<T> value_{TZMZeroValue<T>()};
};

template <typename T>
class TZMValueCell<T, false> {
 public:
  void Store(const TZMRWSync& lock, T value) {
    TZMRWSync::WriteScope hold(&lock);
    value_ = std::move(value);
  }
  T Load(const TZMRWSync& lock) const {
    TZMRWSync::ReadScope hold(&lock);
    return value_;
  }

 private:
  T value_ = TZMZeroValue<T>();
};
