// The platform interface Kinetra.so is built for, read by a host of ours that loads it (the object
// library's other users, the tests, are programs and carry none).
#include "platform/dynamic_library.h"

PLATFORM_PLUGIN_ABI();
