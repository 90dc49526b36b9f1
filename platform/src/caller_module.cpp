/*
 * Maps a code address to the load base of its module through dladdr, and caches the platform
 * library's own.
 */
#include "caller_module.h"

#include <dlfcn.h>

namespace platform::internal {

const void* ModuleOf(const void* code) {
  Dl_info info{};
  if (code == nullptr || ::dladdr(code, &info) == 0) return nullptr;
  return info.dli_fbase;
}

const void* PlatformModule() {
  static const void* self = ModuleOf(reinterpret_cast<const void*>(&PlatformModule));
  return self;
}

}  // namespace platform::internal
