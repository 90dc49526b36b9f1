// kinetra_host on a virtual X screen, its setup window's Save pressed by a user (XTest) while both
// axes move and the configuration file cannot be saved: another program is writing it, or the host
// runs under a file-size limit (prlimit). The save fails at once, says why once (one box on the
// screen, one line on standard error), leaves the file as it was with nothing beside it, and the
// host goes on: a stop from outside brings both axes to rest, and it ends in order.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "framework/tzminifile.h"
#include "remote_host.h"
#include "tests/support/save_files.h"
#include "x_screen.h"
#include "tests/support/file_text.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The setup window's Save on its tool bar, in the window's coordinates.
constexpr int kSaveX = 222, kSaveY = 29;
// The manipulator's entry in its axes tree.
constexpr int kManipulatorX = 70, kManipulatorY = 83;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string ReadFile(const fs::path& path) {
  return test_files::ReadWholeFile(path);
}

// The files this process has open now.
std::set<fs::path> OpenFiles() {
  std::set<fs::path> files;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && fs::is_regular_file(target, ec)) files.insert(target);
  }
  return files;
}

// Another program's try to take a file this process holds: it opens the file and closes it again
// when the hold is not to be had.
class TryWatch {
 public:
  TryWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~TryWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  TryWatch(const TryWatch&) = delete;
  TryWatch& operator=(const TryWatch&) = delete;

  void Watch(const fs::path& file) {
    if (::inotify_add_watch(fd_, file.c_str(), IN_CLOSE) >= 0) watching_ = true;
  }
  bool Watching() const { return watching_; }
  // Forgets what was seen so far.
  void Clear() {
    Seen();
    seen_ = false;
  }
  // Whether a watched file was closed by someone since the watch began.
  bool Seen() {
    alignas(struct inotify_event) char buffer[4096];
    while (::read(fd_, buffer, sizeof buffer) > 0) seen_ = true;
    return seen_;
  }

 private:
  int fd_;
  bool watching_ = false;
  bool seen_ = false;
};

struct Hindrance {
  const char* name;
  // Makes the save fail; what it returns lives until the save is over.
  std::function<std::shared_ptr<void>(RemoteHost&, const fs::path& file)> apply;
  std::string reason;  // how the message ends
};

TEST(SaveOnScreen, ASaveThatCannotBeMadeSaysWhyOnceAtOnceAndTheHostGoesOn) {
  const Hindrance cases[] = {
      {"another program writes the file",
       [](RemoteHost&, const fs::path& file) -> std::shared_ptr<void> {
         // This process holds the file as any program of ours does while it writes it.
         return std::make_shared<TZMIniFile>(file.string());
       },
       "is being written by another program: save again in a moment"},
      {"a file-size limit",
       [](RemoteHost& host, const fs::path& file) -> std::shared_ptr<void> {
         // Room for the file and the host's log as they are, not for the whole file the save writes.
         const rlim_t room = std::max<rlim_t>(fs::file_size(file), fs::file_size(host.Dir() / "host.log")) + 2048;
         const rlimit limit{room, room};
         EXPECT_EQ(::prlimit(host.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
         return nullptr;
       },
       "could not be written: File too large"},
  };
  xscreen::Screen screen;
  for (const Hindrance& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteHost host(true);
    ASSERT_GT(host.Pid(), 0);
    ASSERT_TRUE(host.Ready()) << host.Log();
    const fs::path file = host.Dir() / "remote.zcf";
    const std::string before = ReadFile(file);
    Client client(host.port);
    ASSERT_EQ(client.Ask(Frame(1)).size(), 7u);  // shows the setup window
    auto setup = screen.WaitFor("Manipulator Setup", 60s);
    ASSERT_TRUE(setup.has_value()) << host.Log();
    // Both axes on a long, slow way.
    const float targets[6] = {9.5f, 200.0f}, velocities[6] = {0.2f, 1.0f};
    EXPECT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
    ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving && host.State(kR).moving; })) << host.Log();

    const std::set<fs::path> openBefore = OpenFiles();
    std::shared_ptr<void> hindrance = c.apply(host, file);
    // The files the other program holds beside the configuration itself (its lock), watched for
    // the host's try to take them.
    TryWatch tries;
    for (const fs::path& held : OpenFiles())
      if (!openBefore.count(held) && held != fs::canonical(file)) tries.Watch(held);
    // The user's first click: the manipulator in the axes tree, whose pages (read from the file while
    // the other program holds it) widen the window; a window may take its first click before its
    // layout: clicked again while it has not.
    bool widened = false;
    for (int attempt = 0; attempt < 5 && !widened; ++attempt) {
      screen.Click(*setup, kManipulatorX, kManipulatorY);
      widened = WaitFor([&] { return (setup = screen.Find("Manipulator Setup")) && setup->width > 700; }, 5);
    }
    ASSERT_TRUE(widened) << host.Log();
    ASSERT_FALSE(screen.Find("Error").has_value()) << "the window's read of the file failed and said so";

    tries.Clear();
    const auto pressed = Clock::now();
    screen.Click(*setup, kSaveX, kSaveY);
    // The save tries the other program's hold once and gives up at once on the window's thread.
    // Once its try is over, the other program lets go: a save that waited for it would now be
    // made, and say nothing.
    if (tries.Watching()) {
      EXPECT_TRUE(WaitFor([&] { return tries.Seen() || screen.Find("Error").has_value(); }, 30))
          << "the save never tried the other program's hold";
      hindrance.reset();
    }
    const std::optional<xscreen::Window> box = screen.WaitFor("Error", 30s);
    const double shownAfter = std::chrono::duration<double>(Clock::now() - pressed).count();
    if (!box) xscreen::KeepPicture(screen, "save_not_pressed");
    if (!box) {
      const int status = host.WaitEnded(1);
      ADD_FAILURE() << "no message after Save; the host "
                    << (status == -1 ? std::string("runs")
                                     : WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                           : "ended with " + std::to_string(WEXITSTATUS(status)))
                    << ", X " << (host.State(kX).moving ? "moving" : "at rest") << ", R "
                    << (host.State(kR).moving ? "moving" : "at rest") << ", files left beside it "
                    << save_files::LeftBeside(file.string()).size() << "\n"
                    << host.Log();
      continue;
    }
    std::printf("%s: the failure shown %.2f s after Save\n", c.name, shownAfter);
    // The picture once the box is drawn (its error mark is the only red on the screen).
    WaitFor([&] { return xscreen::RedPixels(screen.Grab(*box)) > 50; }, 10);
    xscreen::KeepPicture(screen,
                         std::string("save_failed_") + (c.reason.find("another program") != std::string::npos ? "held" : "limit"));
    EXPECT_NE(Status(client), -1) << "the host no longer answers while its axes move";
    screen.Keys(*box, {"Return"});
    EXPECT_TRUE(screen.WaitGone("Error", 30s));

    // The host goes on: a stop from outside reaches both axes.
    EXPECT_EQ(client.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
    EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving && !host.State(kR).moving; })) << host.Log();
    // Said once: no second box came meanwhile, and one line on standard error.
    EXPECT_FALSE(screen.Find("Error").has_value()) << "a second message";
    const std::string log = host.Log();
    EXPECT_EQ(Count(log, "Occurred problem with saved settings"), 1u) << log;
    EXPECT_EQ(Count(log, "Occurred problem with saved settings: the file '" + file.string() + "' " + c.reason), 1u)
        << log;
    EXPECT_EQ(Count(log, "Data not saved"), 0u) << log;
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(save_files::LeftBeside(file.string()), std::vector<std::string>{});
    const int status = host.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << host.Log();
  }
}

}  // namespace
}  // namespace remote_test
