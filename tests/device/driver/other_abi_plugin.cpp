// A plug-in built for another platform interface than the modules that load it: its own
// platform_abi_version() answers the next version. Its entry points only count their calls: a
// loader that refuses it never makes one.
#include <atomic>

#include "platform/dynamic_library.h"

namespace {
std::atomic<int> g_calls{0};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int platform_abi_version() { return platform::kPlatformAbiVersion + 1; }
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
