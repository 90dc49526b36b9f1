// A tiny module for the loader test.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t OrvexTestAnswer() { return 42; }
extern "C" int32_t OrvexTestHidden() { return 7; }
