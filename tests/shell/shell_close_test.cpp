// The shell as its user ends it: a real Orvex process in a run folder of its own, with the
// heating-controller driver talking to the simulator over loopback TCP, closed from its menu or by
// the end of the session. Every way switches the device off, rewrites Orvex.ini and exits with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kth9_on_loopback.h"
#include "orvex_process.h"
#include "sim/kth9/kth9_simulator.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRun = ORVEX_RUN_DIR;
using orvex_test::ReadFile;
using orvex_test::WaitForExit;

class ShellProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator_ = orvex_test::Kth9OnLoopback();
    ASSERT_NE(simulator_, nullptr);

    char pattern[] = "/tmp/orvex-close-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* entry : {"KTH9.so", "dll", "DeviceStatus"}) fs::create_symlink(kRun / entry, dir_ / entry);
    WriteConfiguration();
  }
  void TearDown() override {
    simulator_.reset();
    fs::remove_all(dir_);
  }

  // The module list with the driver on the simulator's port, polling it five times a second so that
  // a test sees it run within a moment; no panel section yet.
  void WriteConfiguration() {
    std::ofstream out(dir_ / "Orvex.ini", std::ios::binary);
    out << "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./KTH9.so\r\nName=Oven\r\n"
           "[Module0-Driver]\r\nDriver_DummyMode=0\r\nDriver_RepeatTime=200\r\n"
           "[Module0-Driver(13)]\r\nCommunicationType=1\r\n"
           "[Module0-Driver(13)_PC_TCP_TCP]\r\nTCPAddress=127.0.0.1\r\nTCPPort="
        << simulator_->TcpPort() << "\r\n";
  }

  pid_t Start(const fs::path& program) { return orvex_test::StartOrvex(dir_, program); }

  // The driver polls the simulator: the program has loaded everything and runs.
  bool DevicePolls() {
    const size_t before = simulator_->Peer().RequestCount();
    return simulator_->Peer().WaitForRequests(before + 2, std::chrono::seconds(60));
  }

  std::string Log() const { return ReadFile(dir_ / "orvex.log"); }

  // What only the exit writes: the panel's section and the device's polled settings.
  void ExpectConfigurationWrittenAtExit() {
    const std::string ini = ReadFile(dir_ / "Orvex.ini");
    EXPECT_NE(ini.find("[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./KTH9.so\r\nName=Oven\r\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find("[Module0Form]\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FormPosX="), std::string::npos) << ini;
  }

  std::unique_ptr<kth9sim::Kth9Simulator> simulator_;
  fs::path dir_;
};

TEST_F(ShellProcessTest, CloseFromTheMenuSwitchesOffSavesAndExitsWithZero) {
  const pid_t pid = Start(fs::path(ORVEX_BINARY_DIR) / "tests/orvex_menu_probe");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0) << Log();
  ExpectConfigurationWrittenAtExit();
}

TEST_F(ShellProcessTest, EndOfTheSessionClosesInOrder) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteConfiguration();
    const pid_t pid = Start(kRun / "Orvex");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(DevicePolls()) << Log();
    kill(pid, signal);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(60)), 0) << Log();
    ExpectConfigurationWrittenAtExit();
  }
}

// A notice of the start-up (a damaged Orvex.ini) that nobody answers does not hold the end of the
// session: the box is answered as closed, the program ends in order within seconds, and what was
// in the damaged file is kept.
TEST_F(ShellProcessTest, TheEndOfTheSessionDoesNotWaitForAStartUpNoticeNobodyAnswers) {
  const fs::path xscreen = fs::path(ORVEX_BINARY_DIR) / "tests/xscreen";
  if (std::getenv("DISPLAY") == nullptr || !fs::exists(xscreen)) GTEST_SKIP() << "needs an X screen and xscreen";
  const std::string damaged = "garbage before any section\r\n" + ReadFile(dir_ / "Orvex.ini");
  std::ofstream(dir_ / "Orvex.ini", std::ios::binary) << damaged;
  const pid_t pid = Start(kRun / "Orvex");
  ASSERT_GT(pid, 0);
  const std::string wait = xscreen.string() + " wait Error 60 >/dev/null";
  const int shown = std::system(wait.c_str());
  if (shown != 0) kill(pid, SIGKILL);
  ASSERT_EQ(shown, 0) << "no notice on the screen\n" << Log();
  const auto signalled = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(60)), 0) << Log();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5)) << Log();
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir_))
    kept = kept || (entry.is_regular_file() && ReadFile(entry.path()) == damaged);
  EXPECT_TRUE(kept) << "the damaged file's content is nowhere in the run folder\n" << Log();
}

}  // namespace
