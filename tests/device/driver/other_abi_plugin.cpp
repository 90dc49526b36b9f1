// A plug-in that its loaders must refuse, built from the real interface header: by default one
// built for the next platform interface version; with OTHER_ABI_CARRIES_NONE one that carries no
// version of its own while a library it links (AbiCarrier) carries the right one. Its entry
// points only count their calls: a loader that refuses it never makes one.
#include <atomic>

#include "platform/dynamic_library.h"

namespace {
std::atomic<int> g_calls{0};
}  // namespace

#ifndef OTHER_ABI_CARRIES_NONE
PLATFORM_PLUGIN_ABI_VERSION(platform::kPlatformAbiVersion + 1);
#endif

extern "C" {
__attribute__((visibility("default"))) void* CreateObject() {
  ++g_calls;
  return nullptr;
}
__attribute__((visibility("default"))) void* CreateForm() {
  ++g_calls;
  return nullptr;
}
__attribute__((visibility("default"))) void* CreateDriver(char*, int) {
  ++g_calls;
  return nullptr;
}
__attribute__((visibility("default"))) int OtherAbiCalls() { return g_calls.load(); }
}
