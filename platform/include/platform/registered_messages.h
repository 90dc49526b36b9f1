#pragma once
// Registered window-message ids: one registry per process, the same name always the same id.
#include <string>

#include "platform/api.h"
#include "platform/win_types.h"

namespace platform {

// Ids count up from 0xC000 (0xC000-0xFFFF as on Windows); names are compared exactly.
// Returns 0 for an empty name or when the range is used up.
PLATFORM_API UINT RegisterWindowMessage(const std::string& name);

}  // namespace platform
