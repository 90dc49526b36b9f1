#include "platform/api.h"
#include "platform/dynamic_library.h"

// Lets a module check at load time that it runs against the platform library it was built for.
extern "C" PLATFORM_API int platform_abi_version() { return platform::kPlatformAbiVersion; }
