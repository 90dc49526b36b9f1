#pragma once
// The caller's thread id for the lock owner word: the platform's nonzero 32-bit id, kept per
// thread in this module so that a Lock does not cross into the platform library each time.
#include <cstdint>

#include "platform/threads.h"

namespace Zelmar {

inline uint32_t CurrentThreadId() noexcept {
  thread_local const uint32_t id = platform::CurrentThreadId();
  return id;
}

}  // namespace Zelmar
