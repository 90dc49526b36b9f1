// Damaged configuration files met by an outside host through Kinetra.so's object interface
// (CreateObject): random bytes, CR-only line ends, empty files, counts and names far too large,
// missing sections, one broken line, a backup of the user's own. Each load reads the file once
// and says what is wrong in one message naming it; a load never changes the file, and a save
// keeps its old text without touching the user's backup.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include "kinetra_host.h"
#include "tests/support/random_bytes.h"
#include "tests/support/file_text.h"

namespace kinetra_test {
namespace {

std::string ReadAll(const std::string& path) {
  return test_files::ReadWholeFile(path);
}

// How often the file is opened while f runs.
int OpensDuring(const std::string& path, const std::function<void()>& f) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0) return -1;
  f();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
  close(watch);
  return opens;
}

// The number of the line of text that begins with what.
int LineOf(const std::string& text, const std::string& what) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + text.find("\n" + what) + 1, '\n'));
}

// Two QSD axes on the simulated line, as a user's file holds them.
std::string TwoAxes(const std::string& secondAxisExtra = "") {
  return "[Manipulator]\nAxesCount=2\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\n" +
         CommonKeys() + "[Axis1]\nName=D\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\n" + secondAxisExtra +
         CommonKeys();
}

TEST_F(KinetraHost, DamagedConfigurationFilesAreToldOnceAndLeftAsTheyWere) {
  struct Case {
    const char* name;
    std::string text;
    int32_t result;       // of LoadConfiguration
    int axes;             // loaded
    std::string message;  // after "The configuration file <path> " for a refusal, else the file's message
                          // (empty: no message names the file)
    std::string told = "";  // the load's message of its axes, where it has one
  };
  const std::string notLoaded = "is not loaded: ";
  const std::string none =
      "Axis None: key Gear is missing: the axis cannot move (every move would run at 0 steps per second)";
  const Case cases[] = {
      {"random bytes", RandomBytes(1 << 20, 99), -1, 0,
       notLoaded + "it holds no manipulator (it has no section Manipulator). The file '"},
      {"empty", "", -1, 0, notLoaded + "it holds no manipulator (it has no section Manipulator)"},
      {"only line ends", "\n\r\n\n", -1, 0, notLoaded + "it holds no manipulator (it has no section Manipulator)"},
      {"no manipulator section", "[Axis0]\nName=Q\n", -1, 0,
       notLoaded + "it holds no manipulator (it has no section Manipulator)"},
      // An axis section missing gives an axis of the defaults, whose gear of 0 moves nothing.
      {"axis sections missing", "[Manipulator]\nAxesCount=3\n", 1, 3, "", none + "\n" + none + "\n" + none},
      {"last axis section missing", "[Manipulator]\nAxesCount=2\n[Axis0]\nName=Q\n" + CommonKeys(), 1, 2, "", none},
      {"huge count", "[Manipulator]\nAxesCount=2147483647\n", -1, 0,
       notLoaded + "key AxesCount in section Manipulator is 2147483647"},
      {"CR-only line ends", "[Manipulator]\rAxesCount=1\r[Axis0]\rName=Q\r", 1, 0,
       "could not be read completely: line 1: lines end with CR alone; the file needs LF or CR LF line ends; 1 line "
       "was skipped."},
      {"huge name", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=" + std::string(16 << 20, 'n') +
                        "\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\n" + CommonKeys(),
       1, 1, "could not be read completely: line 4: the value of key \"Name\" is longer than 65536 bytes; it was cut."},
      {"one broken line", TwoAxes("Gear 1\n"), 1, 2,
       "could not be read completely: line " + std::to_string(LineOf(TwoAxes("Gear 1\n"), "Gear 1")) +
           ": a line without \"=\"; 1 line was skipped."},
  };
  ASSERT_NE(Create(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file is loaded by a fresh object: a refused file leaves the axes of the one before.
    Bounded("deleting the manipulator", 60, [this] { delete object_; });
    ASSERT_NE(Create(), nullptr);
    dialogs_.Clear();
    const std::string path = File(std::string(c.name) + ".zcf", c.text);
    File(std::string(c.name) + ".zcf.bak", "the user's own");
    int32_t result = 0;
    EXPECT_EQ(OpensDuring(path, [&] { result = Load(path); }), 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(AxesCount(), c.axes);
    const std::string start = c.result == -1 ? "The configuration file " + path + " " : "The file '" + path + "' ";
    std::vector<std::string> aboutTheFile;
    for (const auto& shown : dialogs_.Shown())
      if (shown.text.find(path) != std::string::npos) aboutTheFile.push_back(shown.text);
    if (c.message.empty()) {
      EXPECT_TRUE(aboutTheFile.empty()) << aboutTheFile[0];
    } else {
      ASSERT_EQ(aboutTheFile.size(), 1u);
      EXPECT_EQ(aboutTheFile[0].rfind(start + c.message, 0), 0u) << aboutTheFile[0].substr(0, 400);
    }
    if (!c.told.empty()) {
      EXPECT_TRUE(Shown(c.told));  // one message, a line for each axis
    }
    EXPECT_TRUE(ReadAll(path) == c.text);
    EXPECT_EQ(ReadAll(path + ".bak"), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak.1"));
  }

  // Saving over the file with the broken line keeps its old text beside the user's backup.
  const std::string path = (dir_ / "one broken line.zcf").string();
  dialogs_.Clear();
  std::string target = path;
  Bounded("SaveConfiguration", 60, [&] { EXPECT_EQ(object_->SaveConfiguration(target.data()), 1); });
  EXPECT_EQ(ReadAll(path + ".bak"), "the user's own");
  EXPECT_EQ(ReadAll(path + ".bak.1"), TwoAxes("Gear 1\n"));
  std::vector<std::string> texts;
  for (const auto& shown : dialogs_.Shown()) texts.push_back(shown.text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "The file '" + path + "' could not be read completely: line " +
                          std::to_string(LineOf(TwoAxes("Gear 1\n"), "Gear 1")) +
                          ": a line without \"=\"; 1 line was skipped. Its previous content was kept in '" + path +
                          ".bak.1' before it was rewritten.");
  EXPECT_EQ(texts[1], "Settings are correctly saved in file: " + path);
}

// A file whose values lie beyond every setup page's range loads in a host as its reader reads it:
// one message names the axes that cannot move and why, and a save writes every value back.
TEST_F(KinetraHost, ValuesBeyondTheSetupPagesLoadAsTheFileGivesThemAndSaveBack) {
  ASSERT_NE(Create(), nullptr);
  const std::string text =
      "[Manipulator]\nAxesCount=3\nPortTCP=1024\n"
      "[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\n" + CommonKeys() +
      "FactorDependency=200\nEncoderNumerator=2000\n"
      "[Axis1]\nName=G\nMotorDriverType=-1\nGear=0\nBLSCalibration=-5.5\nCounterSize=-5\n"
      "[Axis2]\nName=S\nMotorDriverType=-1\nGear=1\nMotorStepsPerRev=0\n"
      "[QForward backlash elimination]\nBacklash=150\n";
  const std::string path = File("beyond.zcf", text);
  dialogs_.Clear();
  EXPECT_EQ(Load(path), 1);
  EXPECT_EQ(AxesCount(), 3);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "Axis G: key Gear is 0: the axis cannot move (every move would run at 0 steps per second)\n"
            "Axis S: key MotorStepsPerRev is 0: the axis cannot move (every move would run at 0 steps per second)");
  EXPECT_EQ(ReadAll(path), text);  // a load leaves the file as it was

  std::string saved = File("beyond-saved.zcf", "");
  Bounded("SaveConfiguration", 60, [&] { EXPECT_EQ(object_->SaveConfiguration(saved.data()), 1); });
  const std::string written = ReadAll(saved);
  for (const char* line : {"PortTCP=1024\r\n", "FactorDependency=200\r\n", "EncoderNumerator=2000\r\n", "Gear=0\r\n",
                           "BLSCalibration=-5\r\n", "CounterSize=-5\r\n", "MotorStepsPerRev=0\r\n", "Backlash=150\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace kinetra_test
