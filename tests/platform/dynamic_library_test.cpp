// Loading a real module with dlopen, and the error texts when it fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "platform/dynamic_library.h"
#include "platform/registered_messages.h"

using namespace platform;

TEST(DynamicLibrary, LoadsAModuleAndFindsItsExports) {
  DynamicLibrary lib(TEST_MODULE_PATH);
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  auto answer = lib.Function<int32_t (*)()>("OrvexTestAnswer");
  ASSERT_NE(answer, nullptr) << lib.Error();
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(lib.Symbol("OrvexTestHidden"), nullptr);  // hidden visibility: not exported
  EXPECT_NE(lib.Error().find("OrvexTestHidden"), std::string::npos) << lib.Error();

  // dlopen counts references to a file it has already loaded, which is why the symbol address
  // matches the one above. FreeLibrary below gives up only this reference, while lib keeps its
  // own.
  HINSTANCE h = LoadLibrary(TEST_MODULE_PATH);
  ASSERT_NE(h, nullptr) << LastLibraryError();
  EXPECT_EQ(GetProcAddress(h, "OrvexTestAnswer"), reinterpret_cast<void*>(answer));  // the same module
  EXPECT_EQ(GetProcAddress(h, "Missing"), nullptr);
  EXPECT_NE(LastLibraryError().find("Missing"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(DynamicLibrary, MissingFileKeepsTheErrorText) {
  DynamicLibrary lib("./dll/objects/NoSuchModule.so");
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_NE(lib.Error().find("NoSuchModule.so"), std::string::npos) << lib.Error();
  EXPECT_NE(lib.Error().find("No such file"), std::string::npos) << lib.Error();
  EXPECT_EQ(lib.Symbol("x"), nullptr);
  EXPECT_EQ(LoadLibrary(""), nullptr);
  EXPECT_FALSE(LastLibraryError().empty());
}

TEST(DynamicLibrary, BareNamesMeanTheCurrentDirectoryNeverASearch) {
  // dlopen searches the library paths for a name without a slash. Prefixing "./" prevents that,
  // and a name that already contains a slash stays unchanged.
  EXPECT_EQ(LoadablePath("libc.so.6"), "./libc.so.6");
  EXPECT_EQ(LoadablePath("dll/objects/Vorlet.so"), "dll/objects/Vorlet.so");
  // libc is on every search path, but not in the current directory.
  const auto old = std::filesystem::current_path();
  // The current directory belongs to the whole process, so the old one is restored at the end for
  // later tests.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  EXPECT_EQ(LoadLibrary("libc.so.6"), nullptr);
  std::filesystem::current_path(std::filesystem::path(TEST_MODULE_PATH).parent_path());
  // The same kind of bare name does load once its file is in the current directory.
  EXPECT_NE(LoadLibrary(std::filesystem::path(TEST_MODULE_PATH).filename().string()), nullptr) << LastLibraryError();
  std::filesystem::current_path(old);
}

TEST(DynamicLibrary, ALoadedModuleSharesTheProcessRegistry) {
  DynamicLibrary lib(TEST_MODULE_PATH);
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  auto reg = lib.Function<uint32_t (*)(const char*)>("OrvexTestRegister");
  ASSERT_NE(reg, nullptr) << lib.Error();
  // The module registers this name first and the test program second. Equal numbers mean both use
  // one registry rather than a copy each.
  const uint32_t fromModule = reg("TZMFireSlotMessage");
  EXPECT_EQ(RegisterWindowMessage("TZMFireSlotMessage"), fromModule);
  EXPECT_EQ(reg("ZMRefreshForms"), RegisterWindowMessage("ZMRefreshForms"));
}
