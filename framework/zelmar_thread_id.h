#pragma once
// The caller's thread id for the lock owner word: nonzero, 32-bit, read once per thread.
#include <cstdint>

#include <sys/syscall.h>
#include <unistd.h>

namespace Zelmar {

inline uint32_t CurrentThreadId() noexcept {
  // gettid is a system call; the locks ask for it on every Lock, so it is cached per thread.
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

}  // namespace Zelmar
