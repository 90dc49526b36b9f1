#include "platform/api.h"
#include "platform/dynamic_library.h"

// The platform library's own version, for a program that asks which one it runs against. Loaders
// never read a plug-in's version through this name: dlsym on a plug-in finds this one too.
extern "C" PLATFORM_API int platform_abi_version() { return platform::kPlatformAbiVersion; }
