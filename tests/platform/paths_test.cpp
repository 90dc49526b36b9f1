// Path translation for the run layout, as one table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/paths.h"

using namespace platform;

TEST(Paths, TranslatesWindowsPathsToTheRunLayout) {
  struct Row { const char* in; const char* out; };
  // Only a final .dll, in either case, becomes .so, so Kinetra.dll.bak and a bare .dll stay as
  // they are. The layout's folders go to lower case while the file name keeps its own:
  // DLL\FORMS\Ostrel.DLL gives dll/forms/Ostrel.so.
  const Row rows[] = {
      {".\\dll\\Objects\\Vorlet.dll", "./dll/objects/Vorlet.so"},
      {".\\dll\\objects\\Vorlet.dll", "./dll/objects/Vorlet.so"},
      {".\\dll\\Forms\\", "./dll/forms/"},
      {"dll/Objects", "dll/objects"},
      {"DLL\\FORMS\\Ostrel.DLL", "dll/forms/Ostrel.so"},
      {".\\DeviceStatus\\KTH9Status.ini", "./DeviceStatus/KTH9Status.ini"},
      {"\\dll\\objects\\Maskora.dll", "./dll/objects/Maskora.so"},  // leading separator: current directory
      {"/opt/orvex/KTH9.dll", "/opt/orvex/KTH9.so"},
      {"KTH9.dll", "KTH9.so"},
      {"Kinetra.dll.bak", "Kinetra.dll.bak"},
      {"notes\\dll.txt", "notes/dll.txt"},
      {"data\\Objects\\a.ini", "data/Objects/a.ini"},  // only the run layout's folders change case
      {".dll", ".dll"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(ToLinuxPath(r.in), r.out) << r.in;
}

TEST(Paths, ForeignPathsAreNeverGuessedAndRelativeOnesUseTheCurrentDirectory) {
  // A drive letter counts as foreign with either slash or with nothing after it, and so does a
  // leading double backslash.
  for (const char* p : {"C:\\m\\a.zcf", "c:/m/a.zcf", "D:", "\\\\server\\share\\x.ini"}) {
    EXPECT_TRUE(IsForeignPath(p)) << p;
    EXPECT_FALSE(ResolvePath(p).has_value()) << p;
  }
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_FALSE(IsForeignPath(".\\Orvex.ini"));
  EXPECT_EQ(ResolvePath(".\\Orvex.ini"), cwd + "/Orvex.ini");
  EXPECT_EQ(ResolvePath("\\dll\\Objects\\Vorlet.dll"), cwd + "/dll/objects/Vorlet.so");
  EXPECT_EQ(ResolvePath("config.ini"), cwd + "/config.ini");
  // A leading forward slash is absolute, so the current directory is not put in front.
  EXPECT_EQ(ResolvePath("/etc/hosts"), "/etc/hosts");
}

TEST(Paths, FileNameHelpersAndTheExecutable) {
  EXPECT_EQ(ExtractFilePath("./dll/objects/Vorlet.so"), "./dll/objects/");
  // The name helpers split at either separator without translating it, and the directory part
  // keeps its last one.
  EXPECT_EQ(ExtractFilePath("C:\\m\\a.zcf"), "C:\\m\\");
  EXPECT_EQ(ExtractFilePath("a.zcf"), "");
  EXPECT_EQ(ExtractFileName("./dll/objects/Vorlet.so"), "Vorlet.so");
  EXPECT_EQ(ExtractFileName("m\\a.zcf"), "a.zcf");
  EXPECT_EQ(ExtractFileExt("rec/run.1.zci"), ".zci");
  // The dot belongs to the directory, so there is no extension here, and ChangeFileExt below
  // appends .zcd instead of cutting at my.
  EXPECT_EQ(ExtractFileExt("my.dir/file"), "");
  EXPECT_EQ(ChangeFileExt("rec/run.zci", ".zcd"), "rec/run.zcd");
  EXPECT_EQ(ChangeFileExt("my.dir/run", ".zcd"), "my.dir/run.zcd");
  const std::string exe = ExecutablePath();
  // Holds only while the test binary is named platform_paths.
  EXPECT_EQ(ExtractFileName(exe), "platform_paths");
  EXPECT_EQ(ExecutableDirectory() + "platform_paths", exe);
}
