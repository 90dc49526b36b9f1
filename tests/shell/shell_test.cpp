// The shell against a run directory made by each test: frame provider and drivers loaded from
// real .so files, Orvex.ini on disk, dialogs answered by a script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "device/tzmabstractdriverdll.h"
#include "framework/tzminifile.h"
#include "framework/tzmobject.h"
#include "panels/tzmlayeredapplication.h"
#include "panels/tzmlayeredwindow.h"
#include "panels/tzmtrayicon.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_thread.h"
#include "platform/named_mutex.h"
#include "platform/win_window.h"
#include "shell/orvex_app.h"
#include "shell/tforvex.h"
#include "shell/tforvexabout.h"
#include "shell/tzmmodulesinformationform.h"

namespace fs = std::filesystem;

namespace {
// The run folder tests link from: the frame provider Vorlet.so, Maskora.so where it is present,
// and the forms folder. Tests work in a folder of links to it, so what the shell writes lands
// elsewhere.
const fs::path kRun = ORVEX_RUN_DIR;
const fs::path kTestDriver = fs::path(ORVEX_BINARY_DIR) / "tests/shell_run/ShellTestDriver.so";
// A driver library built for another platform interface than this shell, and one that carries no
// version of its own (a library it links, libAbiCarrier.so, carries this shell's).
const fs::path kOtherAbiDriver = fs::path(ORVEX_BINARY_DIR) / "tests/other_abi/OtherAbiPlugin.so";
// dlsym on a library's handle also searches the libraries it links, so a name looked up in
// NoAbiPlugin.so can be answered by libAbiCarrier.so. This driver checks that a version found that
// way does not count as the driver's own.
const fs::path kNoAbiDriver = fs::path(ORVEX_BINARY_DIR) / "tests/other_abi/NoAbiPlugin.so";

// Binary mode keeps the \r\n line ends that the tests compare byte for byte. A file that cannot be
// opened gives an empty string, so a comparison with expected text then fails instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The stream is closed on return, so a form constructed on the next line
// reads the complete text. Relative names such as "Orvex.ini" land in the test's own folder,
// because SetUp makes that the current directory.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Finds an exported function in the copy of the test driver that the shell itself has loaded.
// RTLD_NOLOAD never loads the library, so the result is null until a shell has done so. The handle
// is not closed: that reference keeps the library mapped, and its counters readable, after the
// form that loaded it is gone.
template <class F>
F DriverFunction(const char* name) {
  void* module = dlopen(kTestDriver.c_str(), RTLD_NOW | RTLD_NOLOAD);
  return module ? reinterpret_cast<F>(dlsym(module, name)) : nullptr;
}

// Asks the driver library about the device, so the answer does not depend on what the shell
// believes. It is false as well when the library is not loaded.
bool DeviceRunning(TZMAbstractDriverDLL* driver) {
  auto running = DriverFunction<bool (*)(TZMObject*)>("ShellTestDeviceRunning");
  return running && running(driver->GetDevice());
}

// The count belongs to the library and runs on from test to test within one process. Tests
// therefore take it before they start and compare differences; before the library is first loaded
// it reads as 0.
int DevicesDeleted() {
  auto deleted = DriverFunction<int (*)()>("ShellTestDevicesDeleted");
  return deleted ? deleted() : 0;
}

std::vector<std::string> Captions(TMenuItem* menu) {
  std::vector<std::string> captions;
  for (int i = 0; i < menu->Count(); ++i) captions.push_back(menu->Items(i)->Caption);
  return captions;
}

// Gives each test a temporary folder laid out like an installed one, makes it the current
// directory and answers the shell's dialogs from a script. A test writes Orvex.ini, constructs a
// TFOrvex, which loads the modules, and acts through its menu. Tests that check what is saved put
// the form in an inner scope, because the file is read only after the form is destroyed.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored before the first assertion, since TearDown runs even when SetUp fails part way and
    // needs a directory to go back to.
    previous_ = fs::current_path();
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/orvex-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "dll/objects");
    fs::create_directories(dir_ / "drivers");
    fs::create_symlink(kRun / "dll/objects/Vorlet.so", dir_ / "dll/objects/Vorlet.so");
    fs::path maskora = kRun / "dll/objects/Maskora.so";
    // Where the run folder has no Maskora.so, the one made for the driver tests stands in for it.
    if (!fs::exists(maskora)) maskora = fs::path(ORVEX_BINARY_DIR) / "tests/driver_run/dll/objects/Maskora.so";
    fs::create_symlink(maskora, dir_ / "dll/objects/Maskora.so");
    if (fs::exists(kRun / "dll/forms")) fs::create_directory_symlink(kRun / "dll/forms", dir_ / "dll/forms");
    fs::create_symlink(kTestDriver, dir_ / "drivers/ShellTestDriver.so");
    fs::create_symlink(kOtherAbiDriver, dir_ / "drivers/OtherAbi.so");
    fs::create_symlink(kNoAbiDriver, dir_ / "drivers/NoAbi.so");
    fs::create_symlink(kNoAbiDriver.parent_path() / "libAbiCarrier.so", dir_ / "drivers/libAbiCarrier.so");
    // Module paths such as ./drivers/ShellTestDriver.so and the file name Orvex.ini are relative,
    // so the shell finds this test's files only from here.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, or the process would be left in a directory that no
    // longer exists. remove_all deletes the links themselves and does not follow them, so the
    // built libraries stay.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // Messages of the shell, without what the driver's own plug-in loading may have reported.
  std::vector<std::string> ShellMessages() const {
    std::vector<std::string> texts;
    for (const auto& shown : dialogs_.Shown())
      if (shown.kind == "ShowMessage" || shown.kind == "MessageBox") texts.push_back(shown.text);
    return texts;
  }
  // True when one message equals the text exactly; other messages may have been shown too. Tests
  // that allow no further message compare the whole of ShellMessages() instead.
  bool Shown(const std::string& text) const {
    for (const auto& t : ShellMessages())
      if (t == text) return true;
    return false;
  }
  // Looks for the exact caption as it is now, and gives null when no entry has it. Captions change
  // with hiding, showing and removing, so a test that needs the same entry later keeps the
  // pointer.
  TMenuItem* Entry(TFOrvex& form, const std::string& caption) {
    TMenuItem* drivers = form.DriversMenuItem();
    for (int i = 0; i < drivers->Count(); ++i)
      if (drivers->Items(i)->Caption == caption) return drivers->Items(i);
    return nullptr;
  }

  fs::path previous_;
  fs::path dir_;
  // As a member it outlives a form declared in the test body, so dialogs shown while that form is
  // being destroyed are still answered by the script.
  platform::ScriptedDialogs dialogs_;
};

// Paths in the Windows style, with backslashes and .dll. The shell loads
// .\drivers\ShellTestDriver.dll from ./drivers/ShellTestDriver.so, while GetPath() goes on giving
// the text as it was written.
const char kTwoModules[] =
    "[GlobalSettings]\r\nModulesCount=2\r\n"
    "[Module0]\r\nPath=.\\drivers\\Missing.dll\r\nName=Gone\r\n"
    "[Module1]\r\nPath=.\\drivers\\ShellTestDriver.dll\r\nName=\r\n";

// A module whose library is missing is reported and skipped; it stays in Orvex.ini at exit, with
// its number and sections, so it loads again once its library is back.
TEST_F(ShellTest, StartUpSkipsMissingModuleRegistersTheNextAndKeepsBothAtExit) {
  WriteFile("Orvex.ini", kTwoModules);
  const int deletedBefore = DevicesDeleted();
  TZMLayeredWindow* panel = nullptr;
  {
    TFOrvex form;
    EXPECT_TRUE(Shown("Error loading: ./drivers/Missing.so"));
    ASSERT_NE(form.FrameObject(), nullptr);
    ASSERT_EQ(form.Drivers()->Count(), 1);
    // Of the two modules in the file one became a driver and one is only remembered. Drivers()
    // holds just the loaded one, so the driver at index 0 comes from section Module1.
    EXPECT_EQ(form.KeptModuleCount(), 1);
    TZMAbstractDriverDLL* driver = form.Drivers()->Get(0);
    EXPECT_EQ(driver->GetName(), "Test Panel");  // empty name: the panel's
    EXPECT_EQ(driver->GetPath(), ".\\drivers\\ShellTestDriver.dll");
    EXPECT_TRUE(DeviceRunning(driver));
    panel = dynamic_cast<TZMLayeredWindow*>(driver->GetForm());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(TZMLayeredApplication::WindowList()->Find(panel) != nullptr);
    EXPECT_TRUE(platform::IsWindowVisible(panel->GetHandle()));
    // The device's "FD" was joined to the provider's.
    TZMObject* providerFD = TFOrvex::FindContainedObject(form.FrameObject(), "FD");
    TZMObject* deviceFD = TFOrvex::FindContainedObject(driver->GetDevice(), "FD");
    ASSERT_NE(providerFD, nullptr);
    ASSERT_NE(deviceFD, nullptr);
    EXPECT_TRUE(deviceFD->GetConnectedToObjectList()->Contains(providerFD));

    EXPECT_EQ(Captions(form.PopupMenu()),
              (std::vector<std::string>{"&Drivers", "-", "Modules information...", "&About", "-", "&Close"}));
    EXPECT_EQ(Captions(form.DriversMenuItem()),
              (std::vector<std::string>{"Hide Test Panel", "Remove Test Panel", "-", "Add..."}));
    // Offscreen there is no notification area: the stand-in window offers the menu.
    ASSERT_NE(form.TrayIcon(), nullptr);
    if (!form.TrayIcon()->IsAdded()) {
      ASSERT_NE(form.MenuWindow(), nullptr);
      EXPECT_TRUE(form.MenuWindow()->isVisible());
    }
  }
  // Leaving the scope destroyed the form and with it the one device. Only now is Orvex.ini final,
  // and it is compared byte for byte with the stored file.
  EXPECT_EQ(DevicesDeleted(), deletedBefore + 1);
  EXPECT_EQ(ReadFile("Orvex.ini"), ReadFile(fs::path(ORVEX_SHELL_FIXTURES) / "orvex_after_exit.ini"));
}

// Modules 0, 1 and 2 are A, the one that cannot load, and B. With A removed they must be saved as
// 0 for the unloadable one and 1 for B. Module10 guards the renumbering: it begins with the text
// "Module1", yet it is a section of its own and must stay where it is.
TEST_F(ShellTest, AKeptModuleMovesWithItsSectionsWhenADriverBeforeItIsRemoved) {
  WriteFile("Orvex.ini",
            "[GlobalSettings]\r\nModulesCount=3\r\n"
            "[Module0]\r\nPath=./drivers/ShellTestDriver.so\r\nName=A\r\n[Module0-Driver]\r\nOld=of A\r\n"
            "[Module0FormConfig0]\r\nStep=of A\r\n"
            "[Module1]\r\nPath=./drivers/Missing.so\r\nName=Gone\r\n[Module1-Driver]\r\nKey=kept\r\n"
            "[Module1-Driver(2)]\r\nPort=COM3\r\n[Module1Form]\r\nFormPosX=5\r\n[Module1FormConfig0]\r\nStep=1\r\n"
            "[Module10]\r\nPath=unread\r\n"
            "[Module2]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n");
  {
    TFOrvex form;
    ASSERT_EQ(form.Drivers()->Count(), 2);
    // The answer has to be queued before the click, because the prompt is shown and answered
    // inside Click().
    dialogs_.QueueAnswer(platform::IDYES);
    Entry(form, "Remove A")->Click();
    ASSERT_EQ(form.Drivers()->Count(), 1);
  }
  TZMIniFile saved("Orvex.ini", TZMIniFile::Access::ReadOnly);
  // The default of -1 cannot be mistaken for a saved count, so an absent key fails the test
  // instead of passing as 0.
  EXPECT_EQ(saved.ReadInteger("GlobalSettings", "ModulesCount", -1), 2);
  // The missing module is now the first, with its own sections only.
  EXPECT_EQ(saved.ReadString("Module0", "Path", ""), "./drivers/Missing.so");
  EXPECT_EQ(saved.ReadString("Module0-Driver", "Key", ""), "kept");
  // A's sections held the same number before. A key of A left here would mean that the moved
  // sections were merged into the old ones instead of replacing them.
  EXPECT_FALSE(saved.ValueExists("Module0-Driver", "Old"));
  EXPECT_EQ(saved.ReadString("Module0-Driver(2)", "Port", ""), "COM3");
  EXPECT_EQ(saved.ReadString("Module0Form", "FormPosX", ""), "5");
  EXPECT_EQ(saved.ReadString("Module0FormConfig0", "Step", ""), "1");
  EXPECT_EQ(saved.ReadString("Module1", "Name", ""), "B");
  EXPECT_EQ(saved.ReadString("Module10", "Path", ""), "unread");  // another module's section
}

TEST_F(ShellTest, StartUpProblemsAreReported) {
  // Kept in a variable that outlives the table below, since the table stores only a pointer to its
  // characters.
  const std::string otherAbiRefusal =
      "Error loading: ./drivers/OtherAbi.so (built for platform interface version " +
      std::to_string(platform::kPlatformAbiVersion + 1) + ", this program uses version " +
      std::to_string(platform::kPlatformAbiVersion) + ")";
  struct Case {
    const char* name;
    // False takes the link to the frame provider away for this case; the end of the loop body puts
    // it back for the cases that follow.
    bool vorlet;
    const char* ini;  // null: no file
    const char* message;
  };
  const Case cases[] = {
      {"no frame provider", false, kTwoModules, "Cannot find './dll/objects/Vorlet.so'"},
      {"no configuration", true, nullptr, "File not exist: ./Orvex.ini"},
      {"foreign path", true, "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=C:\\Orvex\\KTH9.dll\r\n",
       "Error loading: C:\\Orvex\\KTH9.dll"},
      {"library without driver", true,
       "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=.\\dll\\objects\\Vorlet.dll\r\n",
       "Error loading: ./dll/objects/Vorlet.so"},
      {"driver for another platform interface", true,
       "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./drivers/OtherAbi.so\r\n",
       otherAbiRefusal.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the messages of the one before, so an earlier text cannot satisfy
    // Shown(), and without the Orvex.ini that the previous form may have written at its exit.
    dialogs_.Clear();
    fs::remove("Orvex.ini");
    if (!c.vorlet) fs::remove("dll/objects/Vorlet.so");
    if (c.ini) WriteFile("Orvex.ini", c.ini);
    {
      TFOrvex form;
      EXPECT_TRUE(Shown(c.message)) << ::testing::PrintToString(ShellMessages());
      EXPECT_EQ(form.Drivers()->Count(), 0);
      // The provider does not depend on the module list: a bad or absent Orvex.ini still leaves it
      // loaded.
      EXPECT_EQ(form.FrameObject() != nullptr, c.vorlet);
    }
    if (!c.vorlet) {
      // The file was never read: its module list is kept.
      EXPECT_EQ(ReadFile("Orvex.ini"), kTwoModules);
      fs::create_symlink(kRun / "dll/objects/Vorlet.so", "dll/objects/Vorlet.so");
    } else if (!c.ini) {
      // With no file at the start, the exit creates one with an empty list.
      EXPECT_EQ(ReadFile("Orvex.ini"), "[GlobalSettings]\r\nModulesCount=0\r\n");
    }
  }
  // The refused driver's library was never asked for a driver.
  void* refused = dlopen(kOtherAbiDriver.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(refused, nullptr);
  auto calls = reinterpret_cast<int (*)()>(dlsym(refused, "OtherAbiCalls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(), 0);
  dlclose(refused);
}

// Drivers named in Orvex.ini whose libraries were built for another platform interface, or carry
// none, are refused, each by one message naming its file, before any of their entry points runs;
// the driver between them loads, and all three stay in the file.
TEST_F(ShellTest, DriversBuiltForAnotherPlatformInterfaceAreRefusedAndTheOthersLoad) {
  const std::string ini =
      "[GlobalSettings]\r\nModulesCount=3\r\n"
      "[Module0]\r\nPath=.\\drivers\\OtherAbi.dll\r\nName=Other\r\n"
      "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\nName=Kept\r\n"
      "[Module2]\r\nPath=./drivers/NoAbi.so\r\nName=None\r\n";
  WriteFile("Orvex.ini", ini);
  const std::string version = std::to_string(platform::kPlatformAbiVersion);
  {
    TFOrvex form;
    ASSERT_EQ(form.Drivers()->Count(), 1);
    EXPECT_EQ(form.Drivers()->Get(0)->GetName(), "Kept");
    // Compares the complete list, so a second message about the same library, a message about the
    // driver that loads, or another order fails as well.
    EXPECT_EQ(ShellMessages(),
              (std::vector<std::string>{
                  "Error loading: ./drivers/OtherAbi.so (built for platform interface version " +
                      std::to_string(platform::kPlatformAbiVersion + 1) + ", this program uses version " + version +
                      ")",
                  "Error loading: ./drivers/NoAbi.so (built without a platform interface version, this program "
                  "uses version " +
                      version + ")"}));
  }
  for (const fs::path& library : {kOtherAbiDriver, kNoAbiDriver}) {
    void* refused = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(refused, nullptr) << library;
    auto calls = reinterpret_cast<int (*)()>(dlsym(refused, "OtherAbiCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 0) << library;
    dlclose(refused);
  }
  TZMIniFile saved("Orvex.ini", TZMIniFile::Access::ReadOnly);
  // All three modules keep their numbers: the refused ones stay 0 and 2 around the loaded driver,
  // with their paths as they were written.
  EXPECT_EQ(saved.ReadInteger("GlobalSettings", "ModulesCount", -1), 3);
  EXPECT_EQ(saved.ReadString("Module0", "Path", ""), ".\\drivers\\OtherAbi.dll");
  EXPECT_EQ(saved.ReadString("Module2", "Path", ""), "./drivers/NoAbi.so");
}

// The claim lasts as long as the returned object. While the first is held a second call gives null
// and shows the notice; after reset() the name is free and can be claimed again.
TEST_F(ShellTest, SecondInstanceIsRefused) {
  auto first = ClaimOrvexInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ClaimOrvexInstance(), nullptr);
  auto shown = dialogs_.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "Aplication already running");
  EXPECT_EQ(shown.back().caption, "Orvex");
  EXPECT_EQ(shown.back().flags, platform::MB_OK | platform::MB_ICONINFORMATION);
  first.reset();
  EXPECT_NE(ClaimOrvexInstance(), nullptr);
}

TEST_F(ShellTest, HideShowAndRemoveFromTheMenu) {
  WriteFile("Orvex.ini",
            "[GlobalSettings]\r\nModulesCount=2\r\n[Module0]\r\nPath=./drivers/ShellTestDriver.so\r\nName=A\r\n"
            "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n");
  const int deletedBefore = DevicesDeleted();
  {
    TFOrvex form;
    ASSERT_EQ(form.Drivers()->Count(), 2);
    auto* panelA = dynamic_cast<TZMLayeredWindow*>(form.Drivers()->Get(0)->GetForm());
    TMenuItem* hideA = Entry(form, "Hide A");
    ASSERT_NE(hideA, nullptr);
    hideA->Click();
    EXPECT_EQ(hideA->Caption, "Show A form");
    EXPECT_FALSE(platform::IsWindowVisible(panelA->GetHandle()));
    // The caption is now "&Show A form". The click must still be understood as a request to show
    // the panel, so the mark may not hide the word that decides the action.
    hideA->Caption = "&" + hideA->Caption;  // an accelerator mark the menu may add
    hideA->Click();
    EXPECT_EQ(hideA->Caption, "Hide A form");
    EXPECT_TRUE(platform::IsWindowVisible(panelA->GetHandle()));

    TMenuItem* removeA = Entry(form, "Remove A");
    ASSERT_NE(removeA, nullptr);
    // The same entry is clicked twice: after No the driver and its entry stay, after Yes the
    // driver, its device and its panel go at once, not only at exit.
    dialogs_.QueueAnswer(platform::IDNO);
    removeA->Click();
    EXPECT_EQ(form.Drivers()->Count(), 2);
    EXPECT_EQ(dialogs_.Shown().back().text, "Do you really want to remove A driver?");
    EXPECT_EQ(dialogs_.Shown().back().caption, "Remove driver");

    dialogs_.QueueAnswer(platform::IDYES);
    removeA->Click();
    ASSERT_EQ(form.Drivers()->Count(), 1);
    EXPECT_EQ(form.Drivers()->Get(0)->GetName(), "B");
    EXPECT_EQ(DevicesDeleted(), deletedBefore + 1);
    EXPECT_FALSE(TZMLayeredApplication::WindowList()->Find(panelA) != nullptr);
    EXPECT_EQ(Captions(form.DriversMenuItem()), (std::vector<std::string>{"Hide B", "Remove B", "-", "Add..."}));
    hideA->Click();  // an entry out of the menu whose driver is gone does nothing
    removeA->Click();
    EXPECT_EQ(form.Drivers()->Count(), 1);
  }
  // One device was deleted by the removal of A, the other when the form ended with B still loaded.
  EXPECT_EQ(DevicesDeleted(), deletedBefore + 2);
  const std::string saved = ReadFile("Orvex.ini");
  EXPECT_NE(saved.find("[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./drivers/ShellTestDriver.so\r\nName=B\r\n"),
            std::string::npos)
      << saved;
}

// Two drivers of one name: the second panel opens clear of the first, the menu and the remove
// prompt name each instance (by its description where it has one), and a lone driver keeps the
// plain texts.
TEST_F(ShellTest, TwoDriversOfOneNameAreToldApart) {
  // Neither module has a Name, so both take the panel's name, "Test Panel", and the shell has to
  // number them.
  WriteFile("Orvex.ini",
            "[GlobalSettings]\r\nModulesCount=2\r\n[Module0]\r\nPath=./drivers/ShellTestDriver.so\r\n"
            "[Module1]\r\nPath=./drivers/ShellTestDriver.so\r\n");
  TFOrvex form;
  ASSERT_EQ(form.Drivers()->Count(), 2);
  auto* first = dynamic_cast<TZMLayeredWindow*>(form.Drivers()->Get(0)->GetForm());
  auto* second = dynamic_cast<TZMLayeredWindow*>(form.Drivers()->Get(1)->GetForm());
  // The distance counts on both axes, and the absolute value lets the second panel move to either
  // side of the first.
  EXPECT_GE(std::abs(second->GetPosition().x - first->GetPosition().x), 32);
  EXPECT_GE(std::abs(second->GetPosition().y - first->GetPosition().y), 32);
  EXPECT_EQ(Captions(form.DriversMenuItem()),
            (std::vector<std::string>{"Hide Test Panel (1)", "Remove Test Panel (1)", "-", "Hide Test Panel (2)",
                                      "Remove Test Panel (2)", "-", "Add..."}));

  second->SetDescription("Bakeout B");
  // Setting the description does not change the menu by itself: the entry is still found as "(2)".
  // The click builds the new caption, and there the description takes the place of the number.
  TMenuItem* hideSecond = Entry(form, "Hide Test Panel (2)");
  ASSERT_NE(hideSecond, nullptr);
  hideSecond->Click();
  EXPECT_NE(Entry(form, "Show Test Panel: Bakeout B form"), nullptr);
  TMenuItem* removeFirst = Entry(form, "Remove Test Panel (1)");
  ASSERT_NE(removeFirst, nullptr);
  dialogs_.QueueAnswer(platform::IDYES);
  removeFirst->Click();
  EXPECT_EQ(dialogs_.Shown().back().text, "Do you really want to remove Test Panel (1) driver?");
  ASSERT_EQ(form.Drivers()->Count(), 1);
  // The driver that is left is the hidden one, hence "Show". Being alone it needs neither number
  // nor description, although it still has one.
  EXPECT_EQ(Captions(form.DriversMenuItem()),
            (std::vector<std::string>{"Show Test Panel form", "Remove Test Panel", "-", "Add..."}));
}

TEST_F(ShellTest, DriversAddedFromTheDialogAreWrittenAsTheNextModules) {
  WriteFile("Orvex.ini", "[GlobalSettings]\r\nModulesCount=0\r\n");
  const std::string full = (dir_ / "drivers/ShellTestDriver.so").string();
  {
    TFOrvex form;
    dialogs_.QueueText("");  // cancelled: nothing
    form.AddDriverMenuItem()->Click();
    EXPECT_EQ(form.Drivers()->Count(), 0);
    // Several chosen files come back as one text with a line break between them. The same library
    // named twice gives two separate drivers.
    dialogs_.QueueText(full + "\n" + full);
    form.AddDriverMenuItem()->Click();
    ASSERT_EQ(form.Drivers()->Count(), 2);
    EXPECT_TRUE(DeviceRunning(form.Drivers()->Get(1)));
    // Each driver brings Hide, Remove and a separator, so two give 2 * 3 = 6 entries, and "Add..."
    // follows as the seventh, at index 6.
    EXPECT_EQ(form.DriversMenuItem()->Count(), 7);
    EXPECT_EQ(form.DriversMenuItem()->Items(6)->Caption, "Add...");

    // The modules view lists them and exports the list.
    TZMModulesInformationForm* view = form.ModulesView();
    ASSERT_NE(view, nullptr);
    view->FormShow();
    ASSERT_EQ(view->RowCount(), 2);
    EXPECT_EQ(view->Cell(1, 2), full);
    dialogs_.QueueText("");
    view->ButtonExportClick();
    EXPECT_FALSE(fs::exists("ModulesInformation.txt"));
    // The name is given without an ending; the export is expected to add .txt.
    dialogs_.QueueText((dir_ / "ModulesInformation").string());
    view->ButtonExportClick();
    const std::string exported = ReadFile("ModulesInformation.txt");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with the column line and the first module's name.
    EXPECT_EQ(exported.rfind("Module;Version;Path;HashCode;Repository;\r\nTest Panel;", 0), 0u) << exported;
    EXPECT_NE(exported.find(";" + full + ";"), std::string::npos);
  }
  const std::string saved = ReadFile("Orvex.ini");
  EXPECT_NE(saved.find("ModulesCount=2\r\n[Module0]\r\nPath=" + full + "\r\nName=Test Panel\r\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("[Module1]\r\nPath=" + full + "\r\n"), std::string::npos);
}

TEST_F(ShellTest, AddTakesSeveralLibrariesFromTheQtOpenDialog) {
  WriteFile("Orvex.ini", "[GlobalSettings]\r\nModulesCount=0\r\n");
  for (const char* name : {"Left.so", "Right.so"}) fs::create_symlink(kTestDriver, dir_ / "drivers" / name);
  TFOrvex form;
  platform::DialogBackend previous = platform::SetDialogBackend(platform::QtDialogBackend());
  bool chosen = false;
  // Runs inside the dialog's own event loop, as the click below does not return while the dialog
  // is open. It is a std::function so that it can pass itself to the timer again, every 20 ms,
  // until the dialog is up.
  std::function<void()> choose = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QTimer::singleShot(20, choose);
      return;
    }
    // As a person does: both files chosen in the drivers folder, then Open.
    dialog->setDirectory(QString::fromStdString((dir_ / "drivers").string()));
    // Quotes around each name are how the Qt dialog takes several files in one text. The names
    // carry no folder, so the directory has to be set first.
    dialog->selectFile("\"Left.so\" \"Right.so\"");
    // accept() is protected in QFileDialog but public in QDialog; as it is virtual, the call
    // through the base class still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
    chosen = true;
    // If the dialog stayed open, the click would never return and the test would hang. Rejecting
    // it turns that into a failed count of drivers.
    if (dialog->isVisible()) dialog->reject();  // a dialog for one file refuses two
  };
  QTimer::singleShot(0, choose);
  form.AddDriverMenuItem()->Click();
  // The scripted dialogs are put back before the checks, so a failed assertion cannot leave the Qt
  // backend set for later tests.
  platform::SetDialogBackend(std::move(previous));
  EXPECT_TRUE(chosen);
  ASSERT_EQ(form.Drivers()->Count(), 2);
  EXPECT_EQ(fs::path(form.Drivers()->Get(0)->GetPath()).filename(), "Left.so");
  EXPECT_EQ(fs::path(form.Drivers()->Get(1)->GetPath()).filename(), "Right.so");
}

TEST_F(ShellTest, CloseEndsAnOpenModalWindowFirstThenTheLoop) {
  WriteFile("Orvex.ini", "[GlobalSettings]\r\nModulesCount=0\r\n");
  TFOrvex form;
  TFOrvexAbout about;
  form.SetAboutBox(&about);
  bool aboutReturned = false;
  // The close is posted before the About box opens, so it fires inside the box's modal loop. It
  // has to end that loop first, letting AboutMenuItemClick() return and set the flag, and then the
  // main loop, whose exec() gives 0.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] { form.CloseMenuItemClick(); });
    form.AboutMenuItemClick();  // modal until the close ends it
    aboutReturned = true;
  });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(aboutReturned);
  EXPECT_TRUE(form.CloseRequested());
}

TEST(ShellEnd, AWaitOnTheGuiThreadStillWaitsWhileTheProgramEnds) {
  // A device switched off while the message loop is asked to end is still waited for.
  std::atomic<bool> finished{false};
  bool waited = false;
  QTimer::singleShot(0, [&] {
    std::thread device([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
    // The loop is told to end before the wait begins, while the device still needs its 50 ms. A
    // wait that gave up because of the ending loop would return before the flag is set; the 60
    // seconds are only an upper limit.
    QCoreApplication::exit(0);
    waited = platform::WaitServingEvents([&] { return finished.load(); }, std::chrono::seconds(60));
    // A std::thread destroyed while still joinable ends the program, so the thread is joined
    // whatever the wait returned.
    device.join();
  });
  QApplication::exec();
  EXPECT_TRUE(waited);
}

// With no rows added the column line is still exported, so the file always has a heading.
TEST(ModulesView, EmptyListExportsOnlyTheColumnLine) {
  TZMModulesInformationForm view;
  view.FormShow();
  EXPECT_EQ(view.RowCount(), 0);
  EXPECT_EQ(view.ExportLines(), (std::vector<std::string>{"Module;Version;Path;HashCode;Repository;"}));
}

}  // namespace
