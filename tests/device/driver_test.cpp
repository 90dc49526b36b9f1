// The driver container, loaded the way a host loads a driver: a test driver library with
// dlopen, the decoder stand-in found by path, forms that are missing, joins by name, the
// switch, renaming, and the object tree saved to an INI file compared with a golden file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/tzmabstractdriverdll.h"
#include "device/tzmdriverdll.h"
#include "framework/tzminifile.h"
#include "framework/tzmthread4.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"

namespace {

namespace fs = std::filesystem;

// Asks git for the checked-out commit. The setting safe.directory=* lets git answer even if the
// checkout belongs to another user, and its error text is dropped. The answer counts only if it is
// exactly 40 lower-case hex digits after the line end is cut off; otherwise, as without git or
// outside a checkout, the result is 40 zeros.
std::string SourceCommit() {
  std::string head;
  if (FILE* git = popen("git -c safe.directory=* -C '" ORVEX_SOURCE_DIR "' rev-parse HEAD 2>/dev/null", "r")) {
    char line[128] = {};
    if (fgets(line, sizeof line, git) != nullptr) head = line;
    pclose(git);
  }
  while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) head.pop_back();
  const bool commit = head.size() == 40 && head.find_first_not_of("0123456789abcdef") == std::string::npos;
  return commit ? head : std::string(40, '0');
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the line ends as they are, so CR LF differences count in a comparison. A
  // file that can't be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runDir_ = fs::path(ORVEX_BINARY_DIR) / "tests" / "driver_run";
    fs::create_directories(runDir_ / "DeviceStatus");
    // The status file must be there before the driver is created, because CreateDriver loads it.
    std::ofstream(runDir_ / "DeviceStatus" / "KTH9Status.ini", std::ios::binary) << "[Status]\r\nName=KTH9 States\r\n";
    // Creating the driver changes the current directory of the process, so the old one is kept
    // here for TearDown.
    previousDir_ = fs::current_path();
    library_ = dlopen((runDir_ / "TestDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto create = reinterpret_cast<TZMAbstractDriverDLL* (*)(char*, int)>(dlsym(library_, "CreateDriver"));
    ASSERT_NE(create, nullptr);
    // CreateDriver takes a writable char*, so the path needs a string of its own that lives
    // through the call.
    std::string dir = runDir_.string();
    driver_ = create(dir.data(), 1);
    ASSERT_NE(driver_, nullptr);
    log_ = reinterpret_cast<const char* (*)()>(dlsym(library_, "TestDriverLog"));
    running_ = reinterpret_cast<bool (*)(TZMObject*)>(dlsym(library_, "TestDriverRunning"));
  }
  void TearDown() override {
    // The library stays open after this: the driver's destructor is code inside it.
    delete driver_;
    fs::current_path(previousDir_);
  }

  // As a member it exists before SetUp runs, so it also catches the messages shown while the
  // driver loads its plug-ins.
  platform::ScriptedDialogs dialogs_;
  fs::path runDir_, previousDir_;
  void* library_ = nullptr;
  TZMAbstractDriverDLL* driver_ = nullptr;
  const char* (*log_)() = nullptr;
  bool (*running_)(TZMObject*) = nullptr;
};

TEST_F(DriverTest, LoadsJoinsAndReportsMissingPlugins) {
  EXPECT_EQ(fs::current_path(), runDir_);
  auto shown = dialogs_.Shown();
  // One message per missing form. Loading goes on after the first, and the driver is still usable.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Error loading: ./dll/forms/Ostrel.so");
  EXPECT_EQ(shown[1].text, "Error loading: ./dll/forms/Dallor.so");

  auto* driver = dynamic_cast<TZMDriverDLL*>(driver_);
  ASSERT_NE(driver, nullptr);  // the type test holds across modules
  TZMObject* decoder = driver->GetDecoder();
  ASSERT_NE(decoder, nullptr);
  // The decoder's constructor gave it another name, so the container has renamed it.
  EXPECT_EQ(decoder->GetName(), "KTH Status");
  EXPECT_NE(FindContainedObject(decoder, "KTH9 States"), nullptr);  // the mask file was loaded
  EXPECT_EQ(driver_->GetSetupForm(), nullptr);
  EXPECT_EQ(driver->GetDeviceFileChangedSlot(2), nullptr);
  EXPECT_EQ(std::string(log_()), "separator added;separator added;");

  // The device's status words reach the decoder.
  auto statusWords = reinterpret_cast<int (*)()>(
      dlsym(dlopen((runDir_ / "dll/objects/Maskora.so").c_str(), RTLD_NOW | RTLD_NOLOAD), "TestDecoderStatusWords"));
  // RTLD_NOLOAD only finds a library that is already loaded, so this is the counter of the decoder
  // in use and not of a fresh copy.
  ASSERT_NE(statusWords, nullptr);
  auto* status = dynamic_cast<TZMSignal1<uint64_t>*>(FindContainedObject(driver_->GetDevice(), "Status"));
  ASSERT_NE(status, nullptr);
  // Words may have arrived while the driver was set up, so only the difference counts. Delivery
  // happens inside Emit, so no wait is needed.
  int before = statusWords();
  status->Emit(0);
  EXPECT_EQ(statusWords(), before + 1);
  EXPECT_EQ(driver_->GetVersion(), "Kestrix 4.2");
  EXPECT_EQ(driver_->GetRepository().find('/'), std::string::npos);
  // The commit the sources were built from: the checkout's HEAD, zeros outside a checkout.
  EXPECT_EQ(driver_->GetHashCode(), SourceCommit());
}

// A plug-in built for another platform interface, or one that carries no version of its own
// (while a library it links carries the right one), is refused before any of its entry points
// runs, by a message that names it; one built for this one loads (the decoder of SetUp).
TEST_F(DriverTest, RefusesAPluginBuiltForAnotherPlatformInterface) {
  const fs::path folder = fs::path(ORVEX_BINARY_DIR) / "tests" / "other_abi";
  const std::string version = std::to_string(platform::kPlatformAbiVersion);
  const struct {
    fs::path plugin;
    std::string built;
  } cases[] = {
      {folder / "OtherAbiPlugin.so",
       "built for platform interface version " + std::to_string(platform::kPlatformAbiVersion + 1)},
      {folder / "NoAbiPlugin.so", "built without a platform interface version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plugin);
    const std::string refusal =
        "Error loading: " + c.plugin.string() + " (" + c.built + ", this program uses version " + version + ")";
    // Cleared for each plug-in, so the two messages counted below are those of the object loader
    // and the form loader for this one.
    dialogs_.Clear();
    bool ok = true;
    EXPECT_EQ(LoadObjectLibrary(c.plugin.string(), &ok), nullptr);
    EXPECT_FALSE(ok);
    // Set to true again so that a false afterwards must have been written by the second loader.
    ok = true;
    EXPECT_EQ(LoadFormLibrary(c.plugin.string(), &ok), nullptr);
    EXPECT_FALSE(ok);
    const auto shown = dialogs_.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, refusal);
    EXPECT_EQ(shown[1].text, refusal);

    // The refused library is still loaded in the process, which lets the test ask it for its call
    // count without loading it anew. The dlclose below gives back only the reference taken here.
    void* library = dlopen(c.plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto calls = reinterpret_cast<int (*)()>(dlsym(library, "OtherAbiCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 0);
    dlclose(library);
  }
  // The refusals leave the decoder loaded earlier in place.
  EXPECT_NE(dynamic_cast<TZMDriverDLL*>(driver_)->GetDecoder(), nullptr);
}

TEST_F(DriverTest, SwitchUsesTheLowByte) {
  TZMObject* device = driver_->GetDevice();
  // Only the low byte decides: 0x100 has the low byte 0 and means off although the number is not
  // zero, while 0x101 has the low byte 1 and means on.
  driver_->SetCE(0x100);
  EXPECT_FALSE(running_(device));
  driver_->SetCE(0x101);
  EXPECT_TRUE(running_(device));
  driver_->SetCE(0);
  EXPECT_FALSE(running_(device));
}

TEST_F(DriverTest, RenameReachesPanelDeviceAndChannels) {
  driver_->SetName("Oven");
  EXPECT_EQ(driver_->GetForm()->GetPanelName(), "Oven");
  EXPECT_EQ(driver_->GetDevice()->GetName(), "Oven");
  EXPECT_EQ(driver_->GetName(), "Oven");
  driver_->SetPath("/opt/x/KTH9.so");
  EXPECT_EQ(driver_->GetPath(), "/opt/x/KTH9.so");
}

TEST_F(DriverTest, ObjectTreeMatchesTheGoldenFileAndLoadsBack) {
  // Names are part of the saved tree, so the driver gets the one the golden file was made with.
  driver_->SetName("KTH9");
  fs::path saved = runDir_ / "saved.ini";
  // A file left by an earlier run could add old entries to the new one and spoil the comparison.
  fs::remove(saved);
  {
    TZMIniFile ini(saved.string());
    driver_->SaveParameters("Module1", &ini);
  }
  std::string golden = ReadFile(fs::path(ORVEX_SOURCE_DIR) / "tests/device/fixtures/driver_tree.ini");
  EXPECT_EQ(ReadFile(saved), golden);

  {
    TZMIniFile ini(saved.string());
    // The numbers in brackets are positions in the tree: 13 is the protocol container, 14 the
    // communication record, and (14)(0) the first object in that record, its port settings. The
    // values differ from those the driver was built with, so finding them after the load proves
    // that they were read.
    ini.WriteInteger("Module1-Driver", "Driver_RepeatTime", 250);
    ini.WriteString("Module1-Driver(14)(0)", "PortNo", "COM3");
    ini.WriteInteger("Module1-Driver(13)", "CommunicationType", 1);
    ini.WriteInteger("Module1-Driver(13)_PC_TCP", "CommunicationType", 1);
  }
  TZMIniFile ini(saved.string());
  driver_->LoadParameters("Module1", &ini);
  // The device comes from a class inside the plug-in; the cast to its thread base gives access to
  // the repeat time without that class's header.
  auto* device = dynamic_cast<TZMThread4*>(driver_->GetDevice());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->FGetRepeatTime(), 250);
  TZMObject* record = FindContainedObject(driver_->GetDevice(), "Frame Data");
  ASSERT_NE(record, nullptr);
  EXPECT_NE(FindContainedObject(record, "COM3"), nullptr);  // the port name is the settings' name
}

TEST(DriverTeardown, OrderOfDestruction) {
  platform::ScriptedDialogs dialogs;
  fs::path runDir = fs::path(ORVEX_BINARY_DIR) / "tests" / "driver_run";
  fs::path previous = fs::current_path();
  void* library = dlopen((runDir / "TestDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto create = reinterpret_cast<TZMAbstractDriverDLL* (*)(char*, int)>(dlsym(library, "CreateDriver"));
  auto log = reinterpret_cast<const char* (*)()>(dlsym(library, "TestDriverLog"));
  std::string dir = runDir.string();
  TZMAbstractDriverDLL* driver = create(dir.data(), 1);
  // Switched on first, so that the deletion has to stop a running device.
  driver->SetCE(1);
  // Earlier entries are cut off by length, leaving just what the deletion wrote.
  std::string before = log();
  delete driver;
  std::string after = std::string(log()).substr(before.size());
  // The device and its thread go first, while the panel still exists, and the panel is closed
  // before it is deleted.
  EXPECT_EQ(after, "device deleted;panel closed;panel deleted;");
  fs::current_path(previous);
}

}  // namespace
