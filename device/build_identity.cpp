#include "device/build_identity.h"

#include "orvex_build_identity.h"  // generated at build time

const char* BuildCommitHash() { return ORVEX_BUILD_HASH; }
const char* BuildRepository() { return ORVEX_BUILD_REPOSITORY; }
