// Two programs start on one run directory at the same moment, the shell's way (CreateDriver)
// and a C host's (InitKTH), round after round: both read the status masks every time.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "run_folder.h"

extern char** environ;

namespace {

// A probe with its standard input and output on pipes.
struct Probe {
  pid_t pid = -1;
  int go = -1;     // write end of its standard input
  int ready = -1;  // read end of its standard output

  bool Start(const char* mode, const std::string& dir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = ORVEX_BINARY_DIR "/tests/kth9_masks_probe";
    const std::string library = kth9test::RunFolder::Library().string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), const_cast<char*>(library.c_str()),
                    const_cast<char*>(dir.c_str()), nullptr};
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    go = in[1];
    ready = out[0];
    return spawned;
  }
  bool WaitReady() {
    pollfd p{ready, POLLIN, 0};
    char line[16] = {};
    return poll(&p, 1, 60000) == 1 && read(ready, line, sizeof line - 1) > 0 && std::string(line).rfind("ready", 0) == 0;
  }
  // The exit code; -1 when it had to be killed after a minute.
  int Finish() {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  ~Probe() {
    if (go >= 0) close(go);
    if (ready >= 0) close(ready);
  }
};

// Sanitizer builds run each probe many times slower and check memory and threads, not the race
// between the two programs: fewer rounds there keep CI within its time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRounds = 8;
#else
constexpr int kRounds = 50;
#endif

TEST(StatusMasks, TwoProgramsOnOneRunDirectoryBothLoadThem) {
  kth9test::RunFolder folder("kth9-masks");
  const std::string dir = folder.Path().string();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    Probe shell, host;
    ASSERT_TRUE(shell.Start("driver", dir));
    ASSERT_TRUE(host.Start("c-interface", dir));
    EXPECT_TRUE(shell.WaitReady());
    EXPECT_TRUE(host.WaitReady());
    // Both go at once.
    close(shell.go);
    close(host.go);
    shell.go = host.go = -1;
    EXPECT_EQ(shell.Finish(), 0) << "the shell's driver";
    EXPECT_EQ(host.Finish(), 0) << "the C host";
    if (HasFailure()) break;
  }
}

}  // namespace
