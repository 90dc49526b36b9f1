// kinetra_host started on a configuration file torn by a save that rewrote it in place (the file
// has a second name in another folder) and was killed in the middle: started through either name,
// it loads the whole copy the save kept and says so in one message; on a virtual X screen, its
// setup window's Save then writes the file whole, keeps what the file held with the file's mode,
// removes the copy, and is shown as a success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "framework/tzminifile.h"
#include "remote_host.h"
#include "tests/support/file_text.h"
#include "tests/support/save_files.h"
#include "tests/support/syscall_kill.h"
#include "x_screen.h"

namespace remote_test {
namespace {

using namespace std::chrono_literals;

// The setup window's Save on its tool bar, and the manipulator's entry in its axes tree, in the
// window's coordinates.
constexpr int kSaveX = 222, kSaveY = 29;
constexpr int kManipulatorX = 70, kManipulatorY = 83;
const char kUnfinished[] = "may be incomplete: a save that rewrote it in place did not finish";

std::string ReadFile(const fs::path& path) { return test_files::ReadWholeFile(path); }

// X's velocity in the text, "" when it has none.
std::string VelocityOfX(const std::string& text) {
  const size_t section = text.find("[Axis0]");
  const size_t at = text.find("\r\nVelocity=", section);
  if (section == std::string::npos || at == std::string::npos) return "";
  const size_t begin = at + 11;
  return text.substr(begin, text.find('\r', begin) - begin);
}

// The stopped host's file (it has the second name `other`), torn by a save of X's velocity 33 (and a
// note in each section, so that every part of the text changes) that writes it in place and is
// killed in the middle (of its write, where a kill lands there): what the file holds; "" when no
// kill tore it.
std::string Tear(const fs::path& file, const fs::path& other) {
  const std::string old = ReadFile(file);
  auto save = [&](long killAt) {
    std::error_code ec;
    fs::remove(fs::path(file.string() + ".previous"), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << old;  // (in place: the names stay one file)
    syscall_kill::Run({killAt, true, {}, {}}, [&] {
      TZMIniFile ini(file.string(), TZMIniFile::Access::WholeSave);
      ini.WriteString("Axis0", "Velocity", "33");
      for (const char* section : {"Manipulator", "Axis0", "Axis1"})
        ini.WriteString(section, "Note", std::string(200, 'n'));
      syscall_kill::Mark();
      std::string failure;
      ini.Save(&failure);
    });
    return ReadFile(file);
  };
  const std::string written = save(0);
  for (long point = 1; point < 400; ++point) {
    const std::string now = save(point);
    if (now != old && now != written && ReadFile(other) == now) return now;
  }
  return "";
}

struct TornHost {
  explicit TornHost(bool onScreen) : host(onScreen) {
    if (!host.Ready()) return;
    host.Stop();
    file = host.Dir() / "remote.zcf";
    other = host.Dir() / "elsewhere" / "second.zcf";
    fs::create_directory(other.parent_path());
    ::chmod(file.c_str(), 0644);
    old = ReadFile(file);
    if (::link(file.c_str(), other.c_str()) == 0) torn = Tear(file, other);
  }
  // Starts the host on the file through that name.
  void Start(const fs::path& name) {
    std::ofstream(host.Dir() / "config.ini", std::ios::binary) << "[Manipulator]\r\nPath=" << name.string() << "\r\n";
    host.Start();
  }
  std::string Boxes() const {
    std::string boxes;
    std::istringstream log(host.Log());
    for (std::string line; std::getline(log, line);)
      if (line.find("[MessageBox]") != std::string::npos) boxes += line + "\n";
    return boxes;
  }

  RemoteHost host;
  fs::path file, other;
  std::string old, torn;
};

TEST(TornFile, AStartThroughEitherNameLoadsTheCopyAndSaysSoOnce) {
  for (const bool throughOther : {false, true}) {
    SCOPED_TRACE(throughOther ? "through the second name" : "through the saved name");
    TornHost t(false);
    ASSERT_FALSE(t.torn.empty()) << "no kill tore the file\n" << t.host.Log();
    const fs::path name = throughOther ? t.other : t.file;
    t.Start(name);
    ASSERT_TRUE(t.host.Ready()) << t.host.Log();
    // Standing: the host's load has told all it had to tell before it answered.
    EXPECT_EQ(t.Boxes(), "[MessageBox] Error: The file '" + name.string() + "' " + kUnfinished +
                             ". Its previous content, kept in '" + t.file.string() + ".previous', was read instead; '" +
                             name.string() + "' was left as it is.\n");
    EXPECT_EQ(ReadFile(t.file), t.torn) << "the load changed the file";
  }
}

TEST(TornFile, TheWindowsSaveAfterAStartThroughTheSecondNameWritesItWholeAsASuccess) {
  xscreen::Screen screen;
  TornHost t(true);
  ASSERT_FALSE(t.torn.empty()) << "no kill tore the file\n" << t.host.Log();
  t.Start(t.other);
  // The load's message about the file, closed by the user (as any other the start shows) until the
  // host runs.
  const std::optional<xscreen::Window> told = screen.WaitFor("Error", 60s);
  ASSERT_TRUE(told.has_value()) << t.host.Log();
  ASSERT_TRUE(WaitFor([&] {
    if (const std::optional<xscreen::Window> box = screen.Find("Error")) screen.Keys(*box, {"Return"});
    return t.host.Log().find("kinetra_host: running in") != std::string::npos;
  }, 60)) << t.host.Log();
  ASSERT_TRUE(screen.WaitGone("Error", 30s));
  ASSERT_TRUE(t.host.Ready()) << t.host.Log();
  Client client(t.host.port);
  ASSERT_EQ(client.Ask(Frame(1)).size(), 7u);  // shows the setup window
  std::optional<xscreen::Window> setup = screen.WaitFor("Manipulator Setup", 60s);
  ASSERT_TRUE(setup.has_value()) << t.host.Log();
  // (its first click may come before its layout: the manipulator's pages widen it)
  bool widened = false;
  for (int attempt = 0; attempt < 5 && !widened; ++attempt) {
    screen.Click(*setup, kManipulatorX, kManipulatorY);
    widened = WaitFor([&] { return (setup = screen.Find("Manipulator Setup")) && setup->width > 700; }, 5);
  }
  ASSERT_TRUE(widened) << t.host.Log();

  screen.Click(*setup, kSaveX, kSaveY);
  const std::optional<xscreen::Window> saved = screen.WaitFor("Information", 30s);
  if (!saved) xscreen::KeepPicture(screen, "torn_file_save");
  ASSERT_TRUE(saved.has_value()) << "no success shown after Save\n" << t.host.Log();
  EXPECT_FALSE(screen.Find("Error").has_value()) << "the save was shown as a failure";
  screen.Keys(*saved, {"Return"});
  EXPECT_TRUE(screen.WaitGone("Information", 30s));

  // Whole, through both names, with what was loaded (the copy's X velocity, not the torn save's).
  const std::string now = ReadFile(t.file);
  EXPECT_EQ(now.find('\0'), std::string::npos);
  EXPECT_EQ(VelocityOfX(now), VelocityOfX(t.old));
  EXPECT_EQ(ReadFile(t.other), now);
  const fs::path kept = t.other.string() + ".bak";
  EXPECT_EQ(ReadFile(kept), t.torn);
  struct stat st {};
  EXPECT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the kept text has not the file's mode";
  EXPECT_EQ(save_files::LeftBeside(t.file.string()), std::vector<std::string>{});
  EXPECT_EQ(t.Boxes(), "");
  const int status = t.host.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << t.host.Log();
}

}  // namespace
}  // namespace remote_test
