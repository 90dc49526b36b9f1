#pragma once
// A process-wide registry of live objects by address and kind, so that a message posted with a
// plain pointer can be checked before the pointer is used, whichever module made the object.
#include <cstdint>

#include "platform/api.h"

namespace platform {

PLATFORM_API void RegisterLiveObject(const void* object, uint32_t kind);
PLATFORM_API void UnregisterLiveObject(const void* object, uint32_t kind);
PLATFORM_API bool IsLiveObject(const void* object, uint32_t kind);

}  // namespace platform
