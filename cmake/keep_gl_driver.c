// Linked into every program of an AddressSanitizer build (cmake/OrvexKeepGlDriver.cmake): Mesa's
// DRI drivers stay loaded to the program's end.
//
// Qt's X11 platform sets up GLX for its windows, which loads Mesa's DRI driver (swrast_dri.so on
// Xvfb), and closing the display unloads it, before the leak check at exit. The driver keeps
// blocks in its globals for the life of the process (on AMD Zen processors its record of the
// cores that share a cache: 128 bytes from realloc). Once the driver is unloaded the check finds
// them referenced by nothing and reports them from an "<unknown module>", which no suppression can
// name. Kept loaded, the driver's globals are scanned as any library's: its blocks are reachable,
// and every block of ours that nothing references is still reported.
//
// This program's dlclose comes first for every library, Mesa's loader too: a DRI driver is marked
// never to be unloaded before it is closed, anything else is closed as it was.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <link.h>
#include <string.h>

// The file a handle loaded, when it is a DRI driver (a name ending in "_dri.so"); else NULL.
static const char* DriDriverFile(void* handle) {
  struct link_map* map = NULL;
  if (handle == NULL || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == NULL || map->l_name == NULL) return NULL;
  static const char kSuffix[] = "_dri.so";
  const size_t length = strlen(map->l_name), suffix = sizeof kSuffix - 1;
  return length > suffix && strcmp(map->l_name + length - suffix, kSuffix) == 0 ? map->l_name : NULL;
}

__attribute__((visibility("default"))) int dlclose(void* handle) {
  const char* driver = DriDriverFile(handle);
  // Already loaded: this only marks it (and takes one more reference, never given back).
  if (driver != NULL) dlopen(driver, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  int (*const close)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  return close != NULL ? close(handle) : -1;
}
