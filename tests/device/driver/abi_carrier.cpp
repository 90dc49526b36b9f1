// A shared library that carries the platform interface version, linked by a plug-in that carries
// none: the plug-in must not pass its loader's check with this library's version.
#include "platform/dynamic_library.h"

PLATFORM_PLUGIN_ABI();
