/*
 * Proves the platform library links and reports ABI version 1.
 */
#include <gtest/gtest.h>

extern "C" int platform_abi_version();

TEST(Build, PlatformLibraryLinks) { EXPECT_EQ(platform_abi_version(), 1); }
