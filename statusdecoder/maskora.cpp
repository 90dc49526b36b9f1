// The entry point of the plug-in Maskora: its one exported function.
#include "platform/dynamic_library.h"
#include "statusdecoder/tzmadvancedstatusdecoder.h"

PLATFORM_PLUGIN_ABI();

// The caller owns the decoder and deletes it through its virtual destructor; null only when
// it cannot be created (no exception crosses the C boundary).
extern "C" __attribute__((visibility("default"))) TZMObject* CreateObject() {
  try {
    return new TZMAdvancedStatusDecoder;
  } catch (...) {
    return nullptr;
  }
}
