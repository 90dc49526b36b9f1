#pragma once
// Which module (the program, or one of the libraries loaded into it) a call into the platform
// comes from, so that what belongs to one module (its boxes, its forms, its ending) stays with it
// when several share a process. Every module holds its own copy of a tag, hidden from the dynamic
// linker so that no copy stands for another; the tag's address is the module's identity. The
// platform's headers take it in inline code, which is compiled into the calling module, and pass
// it on: no path the call takes (a helper, a lambda, a call made as a jump) can change it.
#include "platform/api.h"

namespace platform {

struct ModuleTag {
  char unused = 0;
};
// A module's identity; null stands for every module where a function takes it so.
using ModuleId = const ModuleTag*;

namespace module_identity {
PLATFORM_MODULE_LOCAL inline ModuleTag tag;
}  // namespace module_identity

// The identity of the module this code is compiled into.
PLATFORM_MODULE_LOCAL inline ModuleId ThisModule() { return &module_identity::tag; }

}  // namespace platform
