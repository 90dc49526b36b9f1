// The status masks file as a C host meets it: KTH9.so opened with dlopen and started with
// InitKTH on a run folder whose DeviceStatus/KTH9Status.ini is damaged. Each load says what was
// wrong in one message naming the file, and the file is left as it was.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "run_folder.h"
#include "tests/support/random_bytes.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so a missing file and
// an empty one look alike to the caller.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the whole text is in the file
// before the library opens it. Earlier content is replaced.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Only LF is dropped: "a\r\nb" becomes "a\rb", while a text with bare LF ends would become a
// single line with no line end.
std::string WithCrOnly(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\n') out += c;
  return out;
}

TEST(DamagedMasksFile, EachLoadThroughInitKthTellsTheFirstProblemOnceAndLeavesTheFile) {
  void* library = dlopen(kth9test::RunFolder::Library().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<int32_t (*)(const char*)>(dlsym(library, "InitKTH"));
  auto close = reinterpret_cast<int32_t (*)()>(dlsym(library, "CloseKTH"));
  ASSERT_TRUE(init && close);
  platform::EnsureGuiThread();

  const std::string good = ReadFile(fs::path(ORVEX_RUN_DIR) / "DeviceStatus/KTH9Status.ini");
  const std::string file = "The file './DeviceStatus/KTH9Status.ini' could not be read completely: ";
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // its start
  };
  // Random bytes can go wrong at any line, so that message is checked only up to "line ". The two
  // long names meet different limits: 16 MiB is over the 65536 bytes of a value, 1000 bytes only
  // over the 256 kept for a name. The last case has two problems, and the message must start with
  // the earlier one.
  const Case cases[] = {
      {"random bytes", RandomBytes(1 << 20, 77), file + "line "},
      {"CR-only line ends", WithCrOnly(good),
       file + "line 1: lines end with CR alone; the file needs LF or CR LF line ends; 1 line was skipped."},
      {"huge name", "[Status]\r\nName=" + std::string(16 << 20, 'n') + "\r\nContainedCount=0\r\n",
       file + "line 2: the value of key \"Name\" is longer than 65536 bytes; it was cut."},
      {"long name", "[Status]\r\nName=" + std::string(1000, 'n') + "\r\n",
       file + "section [Status]: the key Name is 1000 bytes long; only the first 256 are kept."},
      {"mask length 0", "[Status]\r\nName=Root\r\nMaskLenght=0\r\n",
       file + "section [Status]: the key MaskLenght is 0; from 1 to 64 is accepted, 64 is used."},
      {"huge count", "[Status]\r\nName=Root\r\nContainedCount=2147483647\r\n",
       file + "section [Status] lists 2147483647 children (ContainedCount), more than 1024; no masks are loaded "
              "below it."},
      {"bad header, then a long name", "[Status\r\nName=x\r\n[Status]\r\nName=" + std::string(1000, 'n') + "\r\n",
       file + "line 1: INI File - wrong section end character; 2 lines were skipped (lines 1, 2)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kth9test::RunFolder folder("kth9-damaged-masks");
    WriteFile(folder.MasksFile(), c.text);
    // A backup is already there, so a load that made one would have to overwrite it or move on to
    // ".bak.1"; the last two checks catch either.
    WriteFile(folder.MasksFile().string() + ".bak", "the user's own");
    platform::ScriptedDialogs dialogs;
    // Damage in the masks file does not make the start fail: the result is still 0.
    ASSERT_EQ(init(folder.Path().c_str()), 0);
    close();
    std::vector<std::string> aboutTheFile;
    for (const platform::DialogRecord& shown : dialogs.Shown())
      if (shown.text.find("KTH9Status.ini") != std::string::npos) aboutTheFile.push_back(shown.text);
    ASSERT_EQ(aboutTheFile.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(aboutTheFile[0].rfind(c.message, 0), 0u) << aboutTheFile[0].substr(0, 300);
    // Compared inside EXPECT_TRUE, so a failure does not print texts of up to 16 MiB.
    EXPECT_TRUE(ReadFile(folder.MasksFile()) == c.text);
    EXPECT_EQ(ReadFile(folder.MasksFile().string() + ".bak"), "the user's own");
    EXPECT_FALSE(fs::exists(folder.MasksFile().string() + ".bak.1"));
  }
}

}  // namespace
