#pragma once
// Orvex as a process of its own, for the tests that drive the shipped program: started in a run
// folder with its standard output and error in a log there, and waited for with a bound.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvex_test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts program in dir with the environment given on top of the test's; its instance guard
// lives in dir/runtime (made here), its output goes to dir/orvex.log.
inline pid_t StartOrvex(const std::filesystem::path& dir, const std::filesystem::path& program,
                        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  std::filesystem::create_directories(dir / "runtime");
  const std::string log = (dir / "orvex.log").string();
  const std::string runtime = (dir / "runtime").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    FILE* out = freopen(log.c_str(), "w", stdout);
    if (out == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(121);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  return pid;
}

// The exit status, 1000 + the signal for a process ended by one, or -1 when it had to be killed
// after the time limit.
inline int WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace orvex_test
