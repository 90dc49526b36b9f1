// A save killed at every point of it (before each of its system calls, and in the middle of each
// write, syscall_kill.h), whether it replaces the file or must write it in place: the next load,
// through any of the file's names (a second one in another folder), reads the old or the new text
// whole, the same through each, and says so, naming both files, when it read the copy an in-place
// write left; the save after that makes the file whole again, keeps what the file held, and the
// copy goes.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "framework/tzminifile.h"
#include "ini_test_support.h"
#include "platform/dialog_service.h"
#include "tests/support/syscall_kill.h"

using ini_test::ReadBytes;
using ini_test::WriteBytes;

namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody"
constexpr int kKeys = 300;

// One generation of the file as the store writes it; the new one is the longer.
std::string Text(const std::string& value) {
  std::string text = "[Data]\r\n";
  for (int k = 0; k < kKeys; ++k) text += "key" + std::to_string(k) + "=" + value + "\r\n";
  return text;
}

struct Case {
  const char* name;
  bool hardLinked;  // a second name: written in place
  bool otherUser;   // saved by a user who cannot give a new file the owner: written in place
};

}  // namespace

TEST(IniFileKillPoints, EveryKillPointLeavesALoadOfTheOldOrTheNewTextOrSaysWhatItRead) {
  const bool root = ::geteuid() == 0;
  const std::string oldText = Text("old"), newText = Text("the new value, longer than the old one");
  for (const Case& c : {Case{"replaced", false, false}, Case{"hard-linked, in place", true, false},
                        Case{"another user's, in place", false, true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherUser && !root) continue;  // needs root to act as another user
    platform::ScriptedDialogs dialogs;
    ini_test::ScratchDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string path = std::filesystem::canonical(dir.Path()).string() + "/f.ini";
    const std::string copy = path + ".previous";
    const std::string other = std::filesystem::canonical(dir.Path()).string() + "/elsewhere/g.ini";
    auto reset = [&] {
      std::filesystem::remove_all(dir.Path());
      std::filesystem::create_directories(dir.File("elsewhere"));
      ::chmod(dir.Path().c_str(), 0777);
      WriteBytes(path, oldText);
      ::chmod(path.c_str(), 0666);
      if (c.hardLinked) ::link(path.c_str(), other.c_str());
    };
    auto save = [&] {
      if (c.otherUser && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
        ::_exit(90);
      TZMIniFile ini(path);
      for (int k = 0; k < kKeys; ++k) ini.WriteString("Data", "key" + std::to_string(k), "the new value, longer than the old one");
      syscall_kill::Mark();  // what is watched: the save, as the store goes
    };

    int torn = 0, copiesRead = 0, midWrites = 0;
    // What a fresh load after a kill reads; the save after it, where it read the copy.
    auto check = [&] {
      const std::string disk = ReadBytes(path);
      if (disk != oldText && disk != newText) ++torn;
      std::string loaded;
      const struct {
        std::string name;
        TZMIniFile::Access access;
      } loads[] = {{other, TZMIniFile::Access::ReadOnly},
                   {path, TZMIniFile::Access::ReadOnly},
                   {path, TZMIniFile::Access::ReadWrite}};
      for (const auto& load : loads) {
        if (load.name == other && !c.hardLinked) continue;
        SCOPED_TRACE("loaded through " + load.name);
        TZMIniFile ini(load.name, load.access);
        const std::string text = ini.ToText();
        ASSERT_TRUE(text == oldText || text == newText) << "a load read neither text whole";
        if (!loaded.empty()) {
          EXPECT_EQ(text == newText, loaded == newText) << "the names loaded different texts";
        }
        loaded = text;
        if (loaded == disk) {
          EXPECT_EQ(ini.ProblemMessage(), "");
        } else {
          EXPECT_EQ(ini.ProblemMessage(), "The file '" + load.name + "' may be incomplete: a save that rewrote it in " +
                                              "place did not finish. Its previous content, kept in '" + copy +
                                              "', was read instead; '" + load.name + "' was left as it is.");
          EXPECT_EQ(ReadBytes(path), disk) << "the load changed the file";
        }
      }
      if (loaded == disk) return;
      ++copiesRead;
      dialogs.Clear();
      // (a store that reads and saves tells it all at the save)
      {
        TZMIniFile ini(path);
        ini.WriteString("Data", "after", "1");
      }
      EXPECT_EQ(ReadBytes(path), loaded + "after=1\r\n");
      EXPECT_EQ(ReadBytes(path + ".bak"), disk) << "what the file held was not kept";
      EXPECT_FALSE(std::filesystem::exists(copy));
      ASSERT_EQ(dialogs.Shown().size(), 1u);
      EXPECT_EQ(dialogs.Shown()[0].text, "The file '" + path + "' may be incomplete: a save that rewrote it in place " +
                                             "did not finish. It was rewritten from its previous content, kept in '" +
                                             copy + "', and what it held was kept in '" + path + ".bak'.");
    };
    long point = 1;
    for (;; ++point) {
      SCOPED_TRACE("killed before call " + std::to_string(point));
      reset();
      const syscall_kill::Outcome outcome = syscall_kill::Run({point, false, {}, {}}, save);
      ASSERT_TRUE(outcome.marked) << outcome.status;
      if (!outcome.killed) {  // the save ended before this point: every point was tried
        ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
        EXPECT_EQ(ReadBytes(path), newText);
        break;
      }
      check();
      if (!outcome.atWrite) continue;
      SCOPED_TRACE("killed in the middle of that call, a write");
      reset();
      if (!syscall_kill::Run({point, true, {}, {}}, save).halved) continue;  // (not on this machine)
      ++midWrites;
      check();
    }
    // The kills reached the middle of an in-place write, or the test proves nothing.
    if (c.hardLinked || c.otherUser) {
      EXPECT_GT(torn, 0);
      EXPECT_GT(copiesRead, 0);
    } else {
      EXPECT_EQ(copiesRead, 0);
    }
    RecordProperty(std::string(c.name) + " kill points", static_cast<int>(point - 1));
    RecordProperty(std::string(c.name) + " torn", torn);
    std::cout << c.name << ": " << point - 1 << " kill points between calls and " << midWrites
              << " in the middle of a write; " << torn << " left the file torn, " << copiesRead
              << " loads read the copy\n";
  }
}
