#pragma once
// Helpers of the manipulator window tests: a scratch folder with files, an independent reader of
// INI files (Python's configparser), and bounded waits that keep the GUI thread serving events.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui_thread.h"
#include "tests/support/file_text.h"

namespace ui_test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kinetra-ui-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  return test_files::ReadWholeFile(path);
}

// section -> key -> value as Python's configparser reads the file (keys as written, no
// interpolation, repeated sections allowed). Empty when the reader failed; *error says why.
using IniView = std::map<std::string, std::map<std::string, std::string>>;
inline IniView ReadWithConfigParser(const std::string& path, std::string* error = nullptr) {
  static const char* kPython = "/usr/bin/python3";
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
      "c.optionxform=str\n"
      "c.read_file(open(sys.argv[1],encoding='utf-8'))\n"
      "for s in c.sections():\n"
      "  for k,v in c.items(s):\n"
      "    print(s+'\\t'+k+'\\t'+v)\n";
  const std::string out = path + ".configparser";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_APPEND, 0600);
  std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                          const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  IniView view;
  const bool spawned = ::posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (!spawned || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (error) *error = "configparser failed: " + ReadFile(out);
    return view;
  }
  std::istringstream lines(ReadFile(out));
  for (std::string line; std::getline(lines, line);) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    view[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  std::remove(out.c_str());
  return view;
}

// Waits for a condition, serving GUI events meanwhile; false when it does not hold in time.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  platform::EnsureGuiThread();  // the program's application is adopted on this thread
  return platform::WaitServingEvents(done, timeout);
}

}  // namespace ui_test
