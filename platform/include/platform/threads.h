#pragma once
// Thread identity as the system's locks and logs expect it.
#include <cstdint>
#include <string>

#include "platform/api.h"

namespace platform {

// The kernel's id of the calling thread: nonzero and 32-bit, so lock words can hold it.
PLATFORM_API uint32_t CurrentThreadId();

// Names the calling thread for debuggers and stack dumps (at most 15 bytes are kept).
PLATFORM_API void SetCurrentThreadName(const std::string& name);

}  // namespace platform
