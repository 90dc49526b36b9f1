// Orvex as shipped, started on a run folder of its own whose Orvex.ini is damaged: random bytes,
// CR-only line ends, counts and names far too large, missing sections, a missing library, a backup
// of the user's own beside it, and the end of the session in the middle of the start-up. Each
// time the program says what was wrong once per file, ends with 0 and loses nothing on disk.
// Without a display and without a script the dialog service writes every message to standard
// error, which the log holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvex_process.h"
#include "tests/support/random_bytes.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRun = ORVEX_RUN_DIR;
const fs::path kProbe = fs::path(ORVEX_BINARY_DIR) / "tests/orvex_menu_probe";
const fs::path kTestDriver = fs::path(ORVEX_BINARY_DIR) / "tests/shell_run/ShellTestDriver.so";
using orvex_test::ReadFile;
// No display: every message goes to standard error instead of waiting for a person.
const std::pair<std::string, std::string> kNoDisplay{"QT_QPA_PLATFORM", "offscreen"};

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The messages the program showed, in order: the dialog service's lines in the log.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> shown;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[MessageBox] ", 0) == 0 || line.rfind("[ShowMessage] ", 0) == 0) shown.push_back(line);
  return shown;
}

class DamagedConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-damaged-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* entry : {"dll", "DeviceStatus"}) fs::create_symlink(kRun / entry, dir_ / entry);
    fs::create_directory(dir_ / "drivers");
    fs::create_symlink(kTestDriver, dir_ / "drivers/ShellTestDriver.so");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Orvex on the folder, closed from its menu as a user closes it; its exit code.
  int RunUntilClosed() {
    const pid_t pid = orvex_test::StartOrvex(dir_, kProbe, {kNoDisplay});
    return pid > 0 ? orvex_test::WaitForExit(pid, std::chrono::seconds(120)) : -2;
  }
  std::string Log() const { return ReadFile(dir_ / "orvex.log"); }
  std::string Ini() const { return ReadFile(dir_ / "Orvex.ini"); }
  std::string FileMessage(const std::string& rest) const {
    return "[MessageBox] Error: The file './Orvex.ini' could not be read completely: " + rest;
  }
  std::string Kept(const std::string& backup) const {
    return " Its previous content was kept in '" + (fs::canonical(dir_) / backup).string() +
           "' before it was rewritten.";
  }

  fs::path dir_;
};

const char kModuleA[] = "[Module0]\r\nPath=./drivers/ShellTestDriver.so\r\nName=A\r\n";

TEST_F(DamagedConfiguration, EachDamageIsToldOnceAndNothingIsLost) {
  const std::string noise = RandomBytes(1 << 20, 2024);
  const std::string crOnly = "[GlobalSettings]\rModulesCount=1\r[Module0]\rPath=./drivers/ShellTestDriver.so\r";
  const std::string hugeName = "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./drivers/Missing.so\r\nName=" +
                               std::string(1 << 20, 'n') + "\r\n";
  const std::string missingLibrary =
      "[GlobalSettings]\r\nModulesCount=2\r\n[Module0]\r\nPath=./drivers/Missing.so\r\nName=Gone\r\n"
      "[Module0-Driver]\r\nDriver_RepeatTime=250\r\n[Module0Form]\r\nFormPosX=40\r\n"
      "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n";
  const std::string missingLibraries =
      "[GlobalSettings]\r\nModulesCount=3\r\n[Module0]\r\nPath=./drivers/Missing.so\r\nName=Gone\r\n"
      "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n"
      "[Module2]\r\nPath=./drivers/AlsoMissing.so\r\nName=Gone too\r\n";
  struct Case {
    const char* name;
    std::string ini;
    std::optional<std::string> userBackup;  // an Orvex.ini.bak of the user's own
    std::vector<std::string> messages;      // each message's start, in order
    std::string after;                      // what Orvex.ini holds afterwards (a part of it)
    std::optional<std::string> backup;      // what the program kept, in the backup named in its message
  };
  const Case cases[] = {
      {"random bytes", noise, std::nullopt,
       {FileMessage("line "), FileMessage("line ")}, "[GlobalSettings]\r\nModulesCount=0\r\n", noise},
      {"random bytes beside the user's backup", noise, "the user's own backup",
       {FileMessage("line "), FileMessage("line ")}, "[GlobalSettings]\r\nModulesCount=0\r\n", noise},
      {"CR-only line ends", crOnly, std::nullopt,
       {FileMessage("line 1: lines end with CR alone; the file needs LF or CR LF line ends; 1 line was skipped."),
        FileMessage("line 1: lines end with CR alone; the file needs LF or CR LF line ends; 1 line was skipped." +
                    Kept("Orvex.ini.bak"))},
       "[GlobalSettings]\r\nModulesCount=0\r\n", crOnly},
      {"huge count", "[GlobalSettings]\r\nModulesCount=2147483647\r\n" + std::string(kModuleA), std::nullopt,
       {FileMessage("the key ModulesCount of section [GlobalSettings] is 2147483647, outside 0 to 64; only the first "
                    "64 modules are loaded.")},
       "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./drivers/ShellTestDriver.so\r\nName=A\r\n",
       std::nullopt},
      {"negative count", "[GlobalSettings]\r\nModulesCount=-5\r\n" + std::string(kModuleA), std::nullopt,
       {FileMessage("the key ModulesCount of section [GlobalSettings] is -5, outside 0 to 64; no module is loaded.")},
       "[GlobalSettings]\r\nModulesCount=0\r\n", std::nullopt},
      {"missing sections", "[GlobalSettings]\r\nModulesCount=3\r\n" + std::string(kModuleA), std::nullopt,
       {FileMessage("section [Module1] is missing, so the modules from 1 to 2 are not loaded.")},
       "[GlobalSettings]\r\nModulesCount=1\r\n", std::nullopt},
      // The module's library is missing: its entry stays as it was, and the file is not rewritten.
      {"huge name", hugeName, std::nullopt,
       {"[ShowMessage] Error loading: ./drivers/Missing.so",
        FileMessage("line 5: the value of key \"Name\" is longer than 65536 bytes; it was cut.")},
       hugeName, std::nullopt},
      {"missing library", missingLibrary, std::nullopt, {"[ShowMessage] Error loading: ./drivers/Missing.so"},
       "[GlobalSettings]\r\nModulesCount=2\r\n[Module0]\r\nPath=./drivers/Missing.so\r\nName=Gone\r\n"
       "[Module0-Driver]\r\nDriver_RepeatTime=250\r\n[Module0Form]\r\nFormPosX=40\r\n"
       "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n[Module1-Driver]\r\n",
       std::nullopt},
      // Every module whose library is missing, in one message.
      {"missing libraries", missingLibraries, std::nullopt,
       {"[ShowMessage] Error loading: ./drivers/Missing.so, ./drivers/AlsoMissing.so"},
       "[Module2]\r\nPath=./drivers/AlsoMissing.so\r\nName=Gone too\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* file : {"Orvex.ini", "Orvex.ini.bak", "Orvex.ini.bak.1"}) fs::remove(dir_ / file);
    WriteFile(dir_ / "Orvex.ini", c.ini);
    if (c.userBackup) WriteFile(dir_ / "Orvex.ini.bak", *c.userBackup);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunUntilClosed(), 0) << Log().substr(0, 4000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(100));

    const std::vector<std::string> shown = Messages(Log());
    ASSERT_EQ(shown.size(), c.messages.size()) << Log().substr(0, 4000);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].rfind(c.messages[i], 0), 0u) << shown[i];
    EXPECT_NE(Ini().find(c.after), std::string::npos) << Ini().substr(0, 1000);
    if (c.after == c.ini) {
      EXPECT_EQ(Ini(), c.ini);  // not even rewritten
    }
    if (c.userBackup) {
      EXPECT_EQ(ReadFile(dir_ / "Orvex.ini.bak"), *c.userBackup);
    }
    if (c.backup) {
      const std::string name = c.userBackup ? "Orvex.ini.bak.1" : "Orvex.ini.bak";
      EXPECT_EQ(ReadFile(dir_ / name), *c.backup);
      // The message at exit names the backup it made.
      EXPECT_NE(shown.back().find(Kept(name)), std::string::npos) << shown.back();
    } else if (!c.userBackup) {
      EXPECT_FALSE(fs::exists(dir_ / "Orvex.ini.bak"));
    }
  }
}

TEST_F(DamagedConfiguration, TheEndOfTheSessionDuringTheStartUpEndsInOrderAndKeepsTheRest) {
  // The second driver's library holds the start-up until the test lets it go.
  const std::string ini =
      "[GlobalSettings]\r\nModulesCount=4\r\n" + std::string(kModuleA) +
      "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n"
      "[Module2]\r\nPath=./drivers/ShellTestDriver.so\r\nName=C\r\n[Module2Form]\r\nFormPosX=70\r\n"
      "[Module3]\r\nPath=./drivers/ShellTestDriver.so\r\nName=D\r\n";
  WriteFile(dir_ / "Orvex.ini", ini);
  const fs::path gate = dir_ / "gate";
  fs::create_directory(gate);
  const pid_t pid = orvex_test::StartOrvex(
      dir_, kRun / "Orvex",
      {kNoDisplay, {"SHELL_TEST_DRIVER_GATE", gate.string()}, {"SHELL_TEST_DRIVER_GATE_AT", "1"}});
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(gate / "waiting") && std::chrono::steady_clock::now() < deadline && kill(pid, 0) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!fs::exists(gate / "waiting")) kill(pid, SIGKILL);
  ASSERT_TRUE(fs::exists(gate / "waiting")) << Log();
  kill(pid, SIGTERM);
  WriteFile(gate / "go", "");
  EXPECT_EQ(orvex_test::WaitForExit(pid, std::chrono::seconds(60)), 0) << Log();

  EXPECT_TRUE(Messages(Log()).empty()) << Log();
  const std::string saved = Ini();
  // A and B were loaded and are written as drivers; C and D were not reached and stay as they were.
  EXPECT_EQ(saved.rfind("[GlobalSettings]\r\nModulesCount=4\r\n" + std::string(kModuleA), 0), 0u) << saved;
  EXPECT_NE(saved.find("[Module0Form]\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Module1Form]\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Module2]\r\nPath=./drivers/ShellTestDriver.so\r\nName=C\r\n[Module2Form]\r\nFormPosX=70\r\n"
                       "[Module3]\r\nPath=./drivers/ShellTestDriver.so\r\nName=D\r\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("[Module2-Driver]"), std::string::npos) << saved;
}

}  // namespace
