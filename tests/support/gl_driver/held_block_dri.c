// A stand-in for Mesa's software GL driver, loaded in its place (LIBGL_DRIVERS_PATH): it holds a
// block in a global from its load on, as Mesa's driver does on some processors (its record of the
// cores that share a cache), and hands the loader the system driver's entry points.
#include <dlfcn.h>
#include <stdlib.h>

// Referenced only from here: reachable while this driver is loaded, and from nothing once it is not.
__attribute__((used)) void* held_block;

__attribute__((constructor)) static void HoldABlock(void) {
  void* volatile none = NULL;
  held_block = realloc(none, 128);
}

__attribute__((visibility("default"))) const void** __driDriverGetExtensions_swrast(void) {
  void* system = dlopen(ORVEX_SYSTEM_SWRAST_DRI, RTLD_NOW | RTLD_LOCAL);
  const void** (*entry)(void) = system != NULL ? (const void** (*)(void))dlsym(system, "__driDriverGetExtensions_swrast") : NULL;
  return entry != NULL ? entry() : NULL;
}
