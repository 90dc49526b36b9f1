// The plug-in's entry point: a new provider object, owned by the caller.
#include <new>

#include "platform/dynamic_library.h"
#include "tzmvorletprovider.h"

PLATFORM_PLUGIN_ABI();

extern "C" __attribute__((visibility("default"))) TZMObject* CreateObject() {
  return new (std::nothrow) TZMVorletProvider();
}
