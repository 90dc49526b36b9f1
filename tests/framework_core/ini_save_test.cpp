// How the INI store saves a file that others share: its owner, group, mode and hard links are
// kept, one lock holds for every program whatever its user or session, each save has a temporary
// file of its own, a file that cannot be replaced is written in place after its old text is kept
// beside it (and is never read half written), a file that may only be read, or lies in a folder
// that cannot be written, is read whole and not saved, and a whole save tells its caller whether
// it was written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "framework/tzminifile.h"
#include "ini_test_support.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

using ini_test::ReadBytes;
using ini_test::ScratchDir;
using ini_test::WriteBytes;

namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody"

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Runs body in a child process as another user (root only); its result is the exit status.
int AsOtherUser(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 91;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

// Changes S/k to "new" through a store on path; 0 when no message was shown.
int SaveChange(const std::string& path) {
  platform::ScriptedDialogs dialogs;
  {
    TZMIniFile ini(path);
    ini.WriteString("S", "k", "new");
  }
  return dialogs.Shown().empty() ? 0 : 1;
}

// Another program that takes hold of something (the file, a store of it) and keeps it until this
// one lets it go: a child process runs `hold`, which calls `held` once it holds and goes on when
// Release() lets it go; what `hold` returns is the child's exit status.
class HoldingProgram {
 public:
  explicit HoldingProgram(const std::function<int(const std::function<void()>& held)>& hold) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release_[1]);  // (so that it ends should the test end before it lets it go)
      ::_exit(hold([this] {
        (void)!::write(ready_[1], "x", 1);
        char byte = 0;
        (void)!::read(release_[0], &byte, 1);
      }));
    }
    ::close(ready_[1]);  // a child that ends before it holds is seen
    ready_[1] = -1;
  }
  ~HoldingProgram() {
    if (pid_ > 0) Release();
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
      if (fd >= 0) ::close(fd);
  }
  HoldingProgram(const HoldingProgram&) = delete;
  HoldingProgram& operator=(const HoldingProgram&) = delete;

  // Waits until it holds; false when it ended first.
  bool Holding() {
    char byte = 0;
    return pid_ > 0 && ::read(ready_[0], &byte, 1) == 1;
  }
  // Lets it go and waits for it to end (its wait status in *status); false when it cannot be waited for.
  bool Release(int* status = nullptr) {
    (void)!::write(release_[1], "x", 1);
    int ended = 0;
    const pid_t pid = pid_;
    pid_ = 0;
    if (pid <= 0 || ::waitpid(pid, &ended, 0) != pid) return false;
    if (status != nullptr) *status = ended;
    return true;
  }

 private:
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace

TEST(IniFileSave, HardLinkedFileIsWrittenInPlaceAndTheUsersBackupLeftAlone) {
  ScratchDir dir;
  const std::string path = dir.File("a.ini");
  const std::string other = dir.File("b.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  WriteBytes(path + ".bak", "the user's own");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  const ino_t inode = StatOf(path).st_ino;
  EXPECT_EQ(SaveChange(path), 0);
  EXPECT_EQ(StatOf(path).st_ino, inode);
  EXPECT_EQ(StatOf(path).st_nlink, 2u);
  EXPECT_EQ(ReadBytes(other), "[S]\r\nk=new\r\n");
  // The copy kept against a crash while writing goes once the file is whole again.
  EXPECT_EQ(ReadBytes(path + ".bak"), "the user's own");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak.1"));
  EXPECT_EQ(save_files::LeftBeside(path), std::vector<std::string>{});
}

TEST(IniFileSave, ReplacedFileKeepsOwnerGroupAndMode) {
  ScratchDir dir;
  const std::string path = dir.File("owned.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  }
  const struct stat before = StatOf(path);
  EXPECT_EQ(SaveChange(path), 0);
  const struct stat after = StatOf(path);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced by rename, not rewritten
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  if (!root) GTEST_SKIP() << "owner and group of another user need root to set up";
}

TEST(IniFileSave, AnotherUsersSaveKeepsTheOwnerByWritingInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.File("shared.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const struct stat before = StatOf(path);
  // The other user may make files in the folder, but cannot give one to root.
  EXPECT_EQ(AsOtherUser([&] { return SaveChange(path); }), 0);
  const struct stat after = StatOf(path);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

// On a file system that keeps no extended attributes for users (ramfs), a file's other names could
// not find the copy of its old text, should a save that rewrites it in place not finish: a file with
// several names is not rewritten in place there, its save refused with the reason and the file left
// as it was; a file of one name (another user's) is rewritten in place as anywhere.
TEST(IniFileSave, WhereFilesCannotBeMarkedAFileWithSeveralNamesIsNotRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system without extended attributes";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);  // (the other user's way in)
  const std::string mounted = dir.File("ramfs");
  std::filesystem::create_directory(mounted);
  if (::mount("ramfs", mounted.c_str(), "ramfs", 0, nullptr) != 0)
    GTEST_SKIP() << "ramfs cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mounted};
  ASSERT_EQ(::chmod(mounted.c_str(), 0777), 0);
  const std::string path = mounted + "/linked.ini";
  WriteBytes(path, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::link(path.c_str(), (mounted + "/other.ini").c_str()), 0);
  {
    platform::ScriptedDialogs dialogs;
    TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
    ini.WriteString("S", "k", "new");
    std::string failure;
    EXPECT_FALSE(ini.Save(&failure));
    EXPECT_EQ(failure, "the file '" + path + "' could not be written: it has several names (hard links), so it is "
                       "rewritten in place, and this file system cannot mark it for its other names to find the copy "
                       "of its previous content should the save not finish (Operation not supported)");
  }
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\n");
  EXPECT_EQ(save_files::LeftBeside(path), std::vector<std::string>{});

  const std::string owned = mounted + "/owned.ini";
  WriteBytes(owned, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::chmod(owned.c_str(), 0666), 0);
  const ino_t inode = StatOf(owned).st_ino;
  EXPECT_EQ(AsOtherUser([&] { return SaveChange(owned); }), 0);
  EXPECT_EQ(ReadBytes(owned), "[S]\r\nk=new\r\n");
  EXPECT_EQ(StatOf(owned).st_ino, inode);
  EXPECT_EQ(StatOf(owned).st_uid, 0u);
}

// Runs body as a user for whom the modes below hold: root reads and writes past them, so as root
// it runs as another user; its result is the exit status.
int AsUnprivileged(const std::function<int()>& body) { return ::geteuid() == 0 ? AsOtherUser(body) : body(); }

// A file in a folder the store cannot write is not rewritten in place (a crash in the middle would
// tear it, and its old text could be kept nowhere the next load looks): the save is refused with
// the folder and the reason, once, and the file, the folder and the run-time folder stay as they
// were.
TEST(IniFileSave, AFileInAnUnwritableFolderIsLeftAsItWasWithTheFolderNamed) {
  ScratchDir dir;
  const std::string runtime = dir.File("run");
  std::filesystem::create_directory(runtime);
  ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
  const std::string folder = dir.File("locked");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/settings.ini";
  const std::string linked = folder + "/settings.ini.link";
  WriteBytes(path, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  const std::string expected = "Error while writing INI file. Data not saved: the folder '" + folder +
                               "' cannot be written (Permission denied), so the file '" + path +
                               "' cannot be replaced whole; it was left as it was";
  // A file with a second name is rewritten in place where its folder can take the copy of its old
  // text; here it cannot.
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "hard-linked" : "one name");
    if (hardLinked) {
      ASSERT_EQ(::link(path.c_str(), linked.c_str()), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const ino_t inode = StatOf(path).st_ino;
    const int result = AsUnprivileged([&] {
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      platform::ScriptedDialogs dialogs;
      {
        TZMIniFile ini(path);
        if (ini.ReadString("S", "k", "") != "old") return 1;
        ini.WriteString("S", "k", "new");
      }
      const auto shown = dialogs.Shown();
      return shown.size() == 1 && shown[0].text == expected ? 0 : 2;
    });
    if (saved) ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, 0) << "not one message: " << expected;
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_TRUE(entry.path() == path || entry.path() == linked) << entry.path();
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
      EXPECT_NE(entry.path().extension(), ".bak") << entry.path();
  }
}

// A file this user may read but not write loads whole; only its save is refused, once, naming the
// file and the reason, and the file stays as it was (replacing it by rename would have worked in
// its writable folder, against the file's own mode). With nothing changed nothing is said. A file
// that cannot be read at all works in memory on defaults, as before, with the reason told.
TEST(IniFileSave, AReadOnlyFileLoadsWholeAndItsSaveIsRefusedOnce) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.File("readonly.ini");
  const std::string text = "[S]\r\nk=old\r\n";
  WriteBytes(path, text);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string refused = "the file '" + path + "' could not be written: Permission denied";
  const int result = AsUnprivileged([&] {
    platform::ScriptedDialogs dialogs;
    {
      TZMIniFile unchanged(path);
      if (unchanged.ReadString("S", "k", "") != "old") return 1;
      unchanged.WriteString("S", "k", "old");
    }
    if (!dialogs.Shown().empty()) return 2;
    {
      TZMIniFile ini(path);
      if (ini.ReadString("S", "k", "") != "old") return 3;
      ini.WriteString("S", "k", "new");
    }
    const auto shown = dialogs.Shown();
    if (shown.size() != 1 || shown[0].text != "Error while writing INI file. Data not saved: " + refused) return 4;
    {
      TZMIniFile whole(path, TZMIniFile::Access::WholeSave);
      whole.WriteString("S", "k", "new");
      std::string failure;
      if (whole.Save(&failure) || failure != refused) return 5;
    }
    return dialogs.Shown().size() == 1 ? 0 : 6;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(path), text);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0444u);

  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const int unreadable = AsUnprivileged([&] {
    platform::ScriptedDialogs dialogs;
    {
      TZMIniFile ini(path);
      if (ini.ReadString("S", "k", "default") != "default") return 1;
      ini.WriteString("S", "k", "new");
    }
    const auto shown = dialogs.Shown();
    return shown.size() == 1 && shown[0].text == "Unable to open INI file: " + path + "! Permission denied." ? 0 : 2;
  });
  EXPECT_EQ(unreadable, 0);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(ReadBytes(path), text);
}

// On the GUI thread a whole save never waits for another program's store of the file: it fails at
// once, saying so (off the GUI thread it waits, as the test above shows).
TEST(IniFileSave, AWholeSaveOnTheGuiThreadFailsAtOnceWhileAnotherProgramHoldsTheFile) {
  ScratchDir dir;
  const std::string path = dir.File("held.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  HoldingProgram holder([&](const std::function<void()>& held) {
    TZMIniFile ini(path);
    held();  // until the test is done
    return 0;
  });
  ASSERT_TRUE(holder.Holding());
  ASSERT_TRUE(platform::EnsureGuiThread());
  std::string failure;
  bool saved = true;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(platform::RunOnGuiAndWait([&] {
    platform::ScriptedDialogs dialogs;
    TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
    ini.WriteString("S", "k", "new");
    saved = ini.Save(&failure);
  }));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(holder.Release());
  EXPECT_FALSE(saved);
  EXPECT_EQ(failure, "the file '" + path + "' is being written by another program: save again in a moment");
  EXPECT_LT(took, 5.0) << "the GUI thread waited for the other program";
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\n");
}

// Save() for a caller that tells the user itself: false with the file and the reason, the file
// left as it was, and nothing shown by the store, now or when it goes. A whole save writes only
// when Save() is called; one that is not written leaves a file that existed as it was and makes
// none where there was none (not even the empty one its open needed).
TEST(IniFileSave, AFailedSaveTellsItsCallerAndLeavesTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the file's text; none: no file
  };
  for (const Case& c : {Case{"an existing file", "[S]\r\nk=old\r\n"}, Case{"no file yet", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    platform::ScriptedDialogs dialogs;
    ScratchDir dir;
    const std::string path = dir.File("whole.ini");
    if (c.before) WriteBytes(path, *c.before);
    auto unchanged = [&] {
      if (c.before) {
        EXPECT_EQ(ReadBytes(path), *c.before);
      } else {
        EXPECT_FALSE(std::filesystem::exists(path));
      }
    };
    {
      TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
      ini.WriteString("S", "k", "new");
      std::string failure;
      {
        ini_test::FileSizeLimit full(4);  // the new text does not fit, even for root
        EXPECT_FALSE(ini.Save(&failure));
      }
      EXPECT_EQ(failure, "the file '" + path + "' could not be written: File too large");
    }
    EXPECT_TRUE(dialogs.Shown().empty());
    unchanged();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), c.before ? 1 : 0)
        << "a temporary file was left";

    {
      TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
      ini.WriteString("S", "k", "unsaved");
    }
    unchanged();
    {
      TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
      ini.WriteString("S", "k", "new");
      std::string failure;
      EXPECT_TRUE(ini.Save(&failure)) << failure;
    }
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
    EXPECT_TRUE(dialogs.Shown().empty());
  }
}

// A whole save waits for another store of the file (here or in another program) to end, then
// writes: two saves at once both land, one after the other.
TEST(IniFileSave, AWholeSaveWaitsForTheStoreHoldingTheFile) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("shared.ini");
  WriteBytes(path, "[S]\r\nk=0\r\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    {
      TZMIniFile ini(path);
      ini.WriteString("S", "first", "1");
      (void)!::write(ready[1], "x", 1);
      ::usleep(300 * 1000);  // holds the file a while
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  {
    TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
    ini.WriteString("S", "second", "2");
    std::string failure;
    EXPECT_TRUE(ini.Save(&failure)) << failure;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=0\r\nfirst=1\r\nsecond=2\r\n");
  EXPECT_TRUE(dialogs.Shown().empty());
  ::close(ready[0]);
  ::close(ready[1]);
}

// A whole save that waited for another whole save of a file that did not exist, which made the
// empty file for its lock and went without writing it (taking that file away again), still
// writes: it finds no file, as at the start, and makes it.
TEST(IniFileSave, AWholeSaveAfterAnotherThatWroteNothingStillWrites) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("new.ini");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t parent = ::getpid();
  const pid_t holder = ::fork();
  if (holder == 0) {
    {
      TZMIniFile ini(path, TZMIniFile::Access::WholeSave);  // makes the file, holds it, never saves
      const std::string made = std::filesystem::canonical(path).string();
      (void)!::write(ready[1], "x", 1);
      // Held until the other save has the file open and waits for it.
      auto opened = [&] {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/fd", ec))
          if (std::filesystem::read_symlink(fd.path(), ec) == made) return true;
        return false;
      };
      for (int i = 0; i < 1000 && !opened(); ++i) ::usleep(10 * 1000);
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  {
    TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
    ini.WriteString("S", "k", "new");
    std::string failure;
    EXPECT_TRUE(ini.Save(&failure)) << failure;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
  EXPECT_TRUE(dialogs.Shown().empty());
  ::close(ready[0]);
  ::close(ready[1]);
}

// A file written in place on a full disk keeps its old text: the room is taken before a byte of
// it changes.
TEST(IniFileSave, AFullDiskLeavesAFileWrittenInPlaceAsItWas) {
  ScratchDir dir;
  const std::string path = dir.File("linked.ini");
  const std::string old = "[S]\r\nk=" + std::string(1000, 'o') + "\r\n";
  WriteBytes(path, old);
  ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);  // so it is written in place
  const pid_t child = ::fork();
  if (child == 0) {
    platform::ScriptedDialogs dialogs;
    ::signal(SIGXFSZ, SIG_IGN);
    const rlim_t room = old.size() + 10;
    const struct rlimit limit {room, room};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
    TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
    ini.WriteString("S", "k", std::string(5000, 'n'));
    std::string failure;
    if (ini.Save(&failure)) ::_exit(91);
    ::_exit(failure.find("File too large") != std::string::npos ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), old);
}

// A program reading a file while another writes it in place (it has a second name) reads the old
// or the new text whole, never a half-written file, and hears nothing of the copy the write keeps
// meanwhile: that copy stands for a save that did not finish only once its writer is gone.
TEST(IniFileSave, AFileWrittenInPlaceIsNeverReadHalfWritten) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("linked.ini");
  auto text = [](const std::string& value, int keys) {
    std::string t = "[S]\r\n";
    for (int k = 0; k < keys; ++k) t += "k" + std::to_string(k) + "=" + value + "\r\n";
    return t;
  };
  // A short and a long text in turn: each write grows or shrinks the file.
  const std::string shortText = text("short", 200), longText = text(std::string(60, 'L'), 600);
  WriteBytes(path, shortText);
  ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ready[0]);
    for (int save = 0; save < 40; ++save) {
      TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
      ini.EraseSection("S");
      const int keys = save % 2 == 0 ? 600 : 200;
      for (int k = 0; k < keys; ++k) ini.WriteString("S", "k" + std::to_string(k), save % 2 == 0 ? std::string(60, 'L') : "short");
      std::string failure;
      if (!ini.Save(&failure)) ::_exit(1);
      if (save == 0) ::close(ready[1]);  // the reader starts with the writes
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  int reads = 0, status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(writer, &status, WNOHANG)) == 0) {
    TZMIniFile ini(path, TZMIniFile::Access::ReadOnly);
    const std::string read = ini.ToText();
    ASSERT_TRUE(read == shortText || read == longText) << "read " << read.size() << " bytes, neither text";
    ASSERT_EQ(ini.ProblemMessage(), "");
    ++reads;
  }
  ASSERT_EQ(ended, writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_FALSE(std::filesystem::exists(path + ".previous"));
  RecordProperty("reads", reads);
}

// The save lock is one every program saving the file sees, whatever its user or session (each has
// a run-time folder of its own): while another program's store holds the file, a store here is
// refused, and once it has saved, this one saves on top of it.
TEST(IniFileSave, TheLockHoldsForProgramsOfAnotherSessionOrUser) {
  struct Case {
    const char* name;
    bool otherUser;
  };
  for (const Case& c : {Case{"another session", false}, Case{"another user", true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherUser && ::geteuid() != 0) continue;  // needs root to act as another user
    platform::ScriptedDialogs dialogs;
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string path = dir.File("shared.ini");
    WriteBytes(path, "[S]\r\nk=old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    std::string runtimes[2];
    for (int i = 0; i < 2; ++i) {
      runtimes[i] = dir.File("run" + std::to_string(i));
      std::filesystem::create_directory(runtimes[i]);
      ::chmod(runtimes[i].c_str(), 0777);
    }
    HoldingProgram other([&](const std::function<void()>& held) {
      ::setenv("XDG_RUNTIME_DIR", runtimes[0].c_str(), 1);
      if (c.otherUser && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
        return 90;
      TZMIniFile ini(path);
      ini.WriteString("S", "other", "1");
      held();
      return 0;
    });
    ASSERT_TRUE(other.Holding());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtimes[1].c_str(), 1);
    {
      TZMIniFile ini(path);
      ini.WriteString("S", "here", "1");
    }
    EXPECT_EQ(dialogs.Shown().size() == 1 ? dialogs.Shown()[0].text : "not one message",
              "Unable to open INI file: " + path + "! Another program is writing it.");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\n");
    int status = 0;
    ASSERT_TRUE(other.Release(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    {
      TZMIniFile ini(path, TZMIniFile::Access::WholeSave);
      ini.WriteString("S", "here", "1");
      std::string failure;
      EXPECT_TRUE(ini.Save(&failure)) << failure;
    }
    if (saved) ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\nother=1\r\nhere=1\r\n");
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
}

// Each save writes a temporary file of its own: another save's, still being written, and a file of
// the user's that looks like one stay as they are; one left by a save that died goes.
TEST(IniFileSave, ASaveLeavesOtherSavesTemporaryFilesAlone) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("a.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  const std::string live = path + ".saving.Live00", dead = path + ".saving.Dead00", users = path + ".saving";
  for (const std::string& file : {live, dead, users}) WriteBytes(file, "kept");
  // A save of another program, writing its temporary file.
  HoldingProgram saver([&](const std::function<void()>& held) {
    const int fd = ::open(live.c_str(), O_RDWR);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
    held();
    return 0;
  });
  ASSERT_TRUE(saver.Holding());
  {
    TZMIniFile ini(path);
    ini.WriteString("S", "k", "new");
  }
  ASSERT_TRUE(saver.Release());
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(ReadBytes(live), "kept");
  EXPECT_EQ(ReadBytes(users), "kept");
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

// A program that may only read the file (another user's, here) reads it whole and holds nobody's
// save back while its store lives.
TEST(IniFileSave, AStoreThatMayOnlyReadHoldsNoSaveBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string path = dir.File("owners.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  HoldingProgram reader([&](const std::function<void()>& held) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) return 90;
    TZMIniFile ini(path);
    if (ini.ReadString("S", "k", "") != "old") return 91;
    held();
    ::_exit(0);  // its store still open
  });
  ASSERT_TRUE(reader.Holding());
  {
    TZMIniFile ini(path);
    ini.WriteString("S", "k", "new");
  }
  int status = 0;
  ASSERT_TRUE(reader.Release(&status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
  EXPECT_TRUE(dialogs.Shown().empty());
}
