// A tiny module for the loader test; it links platform like every module of the suite.
#include <cstdint>

#include "platform/registered_messages.h"

extern "C" __attribute__((visibility("default"))) int32_t OrvexTestAnswer() { return 42; }
extern "C" int32_t OrvexTestHidden() { return 7; }
extern "C" __attribute__((visibility("default"))) uint32_t OrvexTestRegister(const char* name) {
  return platform::RegisterWindowMessage(name);
}
