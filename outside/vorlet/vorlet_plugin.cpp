// The plug-in's entry point: a new provider object, owned by the caller.
#include <new>

#include "tzmvorletprovider.h"

extern "C" __attribute__((visibility("default"))) TZMObject* CreateObject() {
  return new (std::nothrow) TZMVorletProvider();
}
