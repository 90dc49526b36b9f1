#pragma once
// Which module (the program or one of its shared libraries) a call into the platform came from, so
// that what belongs to one module (its boxes, its ending) stays with it when several share a process.
namespace platform::internal {

// The module whose code holds the address (its load address), null when none does.
const void* ModuleOf(const void* code);
// The platform library itself.
const void* PlatformModule();

}  // namespace platform::internal

// The module of the code that called the platform function this is written in (not inside a lambda
// or a helper: the return address is the function's own).
#define PLATFORM_CALLER_MODULE() ::platform::internal::ModuleOf(__builtin_return_address(0))
