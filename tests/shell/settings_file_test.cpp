// Orvex's own file when it cannot be written, as a user meets it: a real Orvex process in a run
// folder of its own, the heating driver on the simulator over loopback TCP, ended by the session
// (SIGTERM). An Orvex.ini the user may read but not write still loads its module (the driver polls
// its controller); a file-size limit fails the exit save instead of killing the program. Either
// way the program ends with 0, says once that it could not save, naming the file and the reason,
// and leaves the file as it was, with nothing half-written beside it.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kth9_on_loopback.h"
#include "orvex_process.h"
#include "sim/kth9/kth9_simulator.h"
#include "tests/support/save_files.h"
#include "tests/support/wait_for.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRun = ORVEX_RUN_DIR;
constexpr uid_t kOtherUser = 65534;  // "nobody": file modes bind it, where root passes them

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether the other user can run the build's programs (a build in a folder only root may enter
// cannot be).
bool OtherUserReachesTheBuild() {
  if (::geteuid() != 0) return true;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(1);
    ::_exit(::access((kRun / "Orvex").c_str(), X_OK) == 0 && ::access((kRun / "KTH9.so").c_str(), R_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Orvex in dir, its output read through a pipe (a file-size limit does not touch a pipe).
class OrvexRun {
 public:
  // prepare runs in the child just before the program starts (a limit, another user).
  OrvexRun(const fs::path& dir, const fs::path& program, const std::function<void()>& prepare) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::close(out[0]);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
      ::setenv("HOME", (dir / "runtime").c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      prepare();
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(122);
    }
    ::close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard hold(mutex_);
        log_.append(buffer, static_cast<size_t>(n));
      }
      ::close(fd);
    });
  }
  ~OrvexRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      orvex_test::WaitForExit(pid_, std::chrono::seconds(30));
    }
    if (reader_.joinable()) reader_.join();
  }
  pid_t Pid() const { return pid_; }
  // SIGTERM, as the end of a session; the exit status (1000 + the signal that ended it).
  int End() {
    ::kill(pid_, SIGTERM);
    ended_ = true;
    const int status = orvex_test::WaitForExit(pid_, std::chrono::seconds(120));
    if (reader_.joinable()) reader_.join();
    return status;
  }
  std::string Log() {
    std::lock_guard hold(mutex_);
    return log_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

class OrvexSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator_ = orvex_test::Kth9OnLoopback();
    ASSERT_NE(simulator_, nullptr);
    char pattern[] = "/tmp/orvex-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    if (OtherUserReachesTheBuild()) {
      for (const char* entry : {"KTH9.so", "dll", "DeviceStatus"}) fs::create_symlink(kRun / entry, dir_ / entry);
      program_ = kRun / "Orvex";
    } else {
      // Copies the other user can reach, the program's libraries beside it as in the build.
      for (const char* entry : {"Orvex", "lib", "KTH9.so", "dll", "DeviceStatus"})
        fs::copy(kRun / entry, dir_ / entry, fs::copy_options::recursive);
      for (const auto& entry : fs::recursive_directory_iterator(dir_))
        fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
      program_ = dir_ / "Orvex";
    }
    fs::create_directory(dir_ / "runtime");
    // The folder is anyone's to write in: what fails below is the file's own.
    for (const fs::path& folder : {dir_, dir_ / "runtime"}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  }
  void TearDown() override {
    simulator_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The module list only: the exit save adds every setting of the driver and its panel.
  std::string Configuration() const {
    return "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./KTH9.so\r\nName=Oven\r\n"
           "[Module0-Driver]\r\nDriver_DummyMode=0\r\nDriver_RepeatTime=200\r\n"
           "[Module0-Driver(13)]\r\nCommunicationType=1\r\n"
           "[Module0-Driver(13)_PC_TCP_TCP]\r\nTCPAddress=127.0.0.1\r\nTCPPort=" +
           std::to_string(simulator_->TcpPort()) + "\r\n";
  }

  std::unique_ptr<kth9sim::Kth9Simulator> simulator_;
  fs::path dir_;
  fs::path program_;  // the Orvex that runs
};

TEST_F(OrvexSettingsFile, AFileThatCannotBeWrittenLoadsAndItsSaveSaysOnceWhy) {
  const std::string text = Configuration();
  struct Case {
    const char* name;
    mode_t mode;                     // of Orvex.ini
    std::function<void()> prepare;  // in the program's process, before it starts
    std::string reason;
  };
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"read-only file", 0444,
       [root] {
         // Root writes any file: the program runs as another user, for whom the mode holds.
         if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
           ::_exit(123);
       },
       "Permission denied"},
      {"file-size limit", 0644,
       [size = text.size()] {
         // Room for the file as it is, not for what the exit save adds; the signal as a shell leaves it.
         const struct rlimit limit {size + 64, size + 64};
         ::signal(SIGXFSZ, SIG_DFL);
         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
       },
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path ini = dir_ / "Orvex.ini";
    fs::remove(ini);
    std::ofstream(ini, std::ios::binary) << text;
    ASSERT_EQ(::chmod(ini.c_str(), c.mode), 0);
    OrvexRun orvex(dir_, program_, c.prepare);
    ASSERT_GT(orvex.Pid(), 0);
    // The module was loaded from the file: its driver polls the controller.
    const size_t before = simulator_->Peer().RequestCount();
    EXPECT_TRUE(WaitFor([&] { return simulator_->Peer().RequestCount() > before + 2; }, 60)) << orvex.Log();
    EXPECT_EQ(orvex.End(), 0) << "Orvex did not end by itself with 0\n" << orvex.Log();
    const std::string log = orvex.Log();
    EXPECT_EQ(Count(log, "Unable to open INI file"), 0u) << log;
    EXPECT_EQ(Count(log, "Data not saved"), 1u) << log;
    EXPECT_EQ(Count(log, "Error while writing INI file. Data not saved: the file './Orvex.ini' could not be written: " +
                             c.reason),
              1u)
        << log;
    EXPECT_EQ(orvex_test::ReadFile(ini), text);
    EXPECT_EQ(save_files::LeftBeside((dir_ / "Orvex.ini").string()), std::vector<std::string>{});
    std::printf("%s: exit 0, one message\n", c.name);
  }
}

}  // namespace
