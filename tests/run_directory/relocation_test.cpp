// The run directory carries no path of the build: copied or installed elsewhere, every program
// and plug-in finds its libraries beside itself, and the shell starts from the new place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Both tests put the run directory in a new place, one by copying it entry by entry, the other
// through CMake's install step, and then pass that place to the same two checks. The first check
// is static: it runs ldd on the ELF files and compares the resolved library paths. The second is
// live: it spawns the shell and polls its memory map in /proc until the expected libraries appear.
// The shell check writes its log and run-time folder into the directory under test, so that
// directory must be writable; a temporary directory object removes it all at the end of the test.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kRun = ORVEX_RUN_DIR;

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // and path_ is taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "orvex-moved-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload reports failure without throwing a filesystem error, which must not
    // leave a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A file shorter than four bytes, or one that cannot be opened, gives a smaller gcount and so
// counts as not ELF.
bool IsElf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Returns what the command writes to standard output; callers add 2>&1 to get the errors too. The
// exit status is dropped, and a failed popen yields an empty string.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

// Every program and plug-in under dir resolves libplatform.so to the copy in dir/lib.
void ExpectLibrariesResolveInside(const fs::path& dir) {
  const std::string expected = (dir / "lib/libplatform.so").string();
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || !IsElf(entry.path())) continue;
    if (entry.path().filename() == "libplatform.so") continue;
    const std::string listing = Output("ldd '" + entry.path().string() + "' 2>&1");
    if (listing.find("libplatform.so") == std::string::npos) continue;  // a simulator, say
    ++checked;
    // ldd shows the path with $ORIGIN put in, such as dir/dll/objects/../../lib/libplatform.so.
    const std::string arrow = "libplatform.so => ";
    const size_t from = listing.find(arrow);
    // When the arrow is absent, npos is carried over into to, so the one assertion below covers
    // both searches. From "libplatform.so => /t/lib/libplatform.so (0x7f00)" the substring is
    // "/t/lib/libplatform.so".
    const size_t to = from == std::string::npos ? from : listing.find(" (", from);
    ASSERT_NE(to, std::string::npos) << entry.path() << " resolves:\n" << listing;
    const fs::path found = listing.substr(from + arrow.size(), to - from - arrow.size());
    // Both sides are made canonical because ldd leaves the ".." parts in, and the temporary
    // directory may itself be reached through a symbolic link.
    EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(expected)) << entry.path();
  }
  // Without this lower bound, a directory in which nothing links the library would pass with no
  // file checked.
  EXPECT_GE(checked, 5) << "programs and plug-ins checked under " << dir;
}

// The process's mappings, less the libraries the test environment preloads into every process
// (the ThreadSanitizer build's helper): they come from the build by design.
std::string MapsOf(pid_t pid) {
  std::vector<std::string> preloaded;
  if (const char* preload = std::getenv("LD_PRELOAD")) {
    std::istringstream list(preload);
    for (std::string path; std::getline(list, path, ':');)
      if (!path.empty()) preloaded.push_back(path);
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string text;
  for (std::string line; std::getline(in, line);) {
    // The path is the last column of a maps line; the leading space makes the whole path match,
    // not just its tail.
    const auto fromPreload = [&](const std::string& path) { return line.ends_with(" " + path); };
    if (std::none_of(preloaded.begin(), preloaded.end(), fromPreload)) text += line + "\n";
  }
  return text;
}

// Starts the shell from dir (offscreen, its own run-time folder), waits until it has loaded the
// heating driver and the status decoder from dir, then ends it.
void ExpectShellStartsFrom(const fs::path& dir) {
  ASSERT_TRUE(fs::exists(dir / "Orvex"));
  const fs::path runtime = dir / "xdg";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()};
  // The rest of the environment is passed on, but LD_LIBRARY_PATH is dropped, since it could lead
  // the loader to libraries outside dir. The other two are skipped because env already holds their
  // new values.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not grow or change between here and the
  // spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = (dir / "Orvex").string();
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they were added: the log must be open on
  // descriptor 1 before descriptor 2 is duplicated from it.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "shell.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  const std::string platform = (dir / "lib/libplatform.so").string();
  const std::string driver = (dir / "KTH9.so").string();
  const std::string decoder = (dir / "dll/objects/Maskora.so").string();
  std::string maps;
  bool loaded = false, ended = false;
  int status = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!loaded && std::chrono::steady_clock::now() < giveUp) {
    // WNOHANG returns 0 while the shell runs. Once it returns pid the child has been reaped, and
    // ended keeps the code below from signalling or waiting for that pid again.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    maps = MapsOf(pid);
    // All three paths must show up in the same snapshot; otherwise the loop tries again after 50
    // ms, for up to 60 seconds.
    loaded = maps.find(platform) != std::string::npos && maps.find(driver) != std::string::npos &&
             maps.find(decoder) != std::string::npos;
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::ifstream log(dir / "shell.log");
  std::ostringstream logText;
  logText << log.rdbuf();
  EXPECT_FALSE(ended) << "the shell ended on its own, status " << status << ":\n" << logText.str();
  EXPECT_TRUE(loaded) << "not loaded from " << dir << ":\n" << maps << "\n" << logText.str();
  // The slash at the end keeps a sibling from matching: with kRun "/b/run", a library in
  // "/b/run2/" is not counted.
  EXPECT_EQ(maps.find(kRun.string() + "/"), std::string::npos) << "something was loaded from the build:\n" << maps;
}

}  // namespace

TEST(RunDirectory, CopiedElsewhereItStillRuns) {
  TempDir moved;
  const fs::path copy = moved.Path() / "run";
  fs::create_directory(copy);
  for (const auto& entry : fs::directory_iterator(kRun)) {
    const std::string name = entry.path().filename().string();
    if (name == "com" || (name.size() > 4 && name.substr(name.size() - 4) == ".log")) continue;  // the demo's
    // Links are copied as links, so a relative one leads into the copy instead of being replaced
    // by the content it points to.
    fs::copy(entry.path(), copy / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  ExpectLibrariesResolveInside(copy);
  ExpectShellStartsFrom(copy);
}

TEST(RunDirectory, InstalledToAPrefixItRuns) {
  TempDir prefix;
  const std::string command = std::string("'") + ORVEX_CMAKE_COMMAND + "' --install '" + ORVEX_BINARY_DIR +
                              "' --prefix '" + prefix.Path().string() + "' 2>&1";
  // Output gives back text only, so the shell echoes the status of the install as a last line,
  // which the assertion looks for.
  const std::string log = Output(command + "; echo \"exit $?\"");
  ASSERT_NE(log.find("exit 0"), std::string::npos) << log;
  for (const char* file : {"Orvex", "KTH9.so", "lib/libplatform.so", "dll/objects/Maskora.so",
                           "dll/objects/Vorlet.so", "DeviceStatus/KTH9Status.ini", "Orvex.ini"}) {
    EXPECT_TRUE(fs::exists(prefix.Path() / file)) << file;
  }
  ExpectLibrariesResolveInside(prefix.Path());
  ExpectShellStartsFrom(prefix.Path());
}
