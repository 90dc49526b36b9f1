// The four form plug-ins as the driver container uses them: loaded by path, joined to the
// device's protocol container and to the decoder's "Status Tree", freed with the driver.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "device/tzmcommdata.h"
#include "device/tzmdriverdll.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "tconnectionsettingsform.h"
#include "tstatustreeform.h"

namespace {

namespace fs = std::filesystem;

void Link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_directories(link.parent_path(), ec);
  fs::remove(link, ec);
  fs::create_symlink(target, link, ec);
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path tests = fs::path(ORVEX_BINARY_DIR) / "tests";
    runDir_ = tests / "driver_run_forms";
    Link(tests / "driver_run" / "TestDriver.so", runDir_ / "TestDriver.so");
    Link(tests / "driver_run" / "dll" / "objects" / "Maskora.so", runDir_ / "dll" / "objects" / "Maskora.so");
    for (const char* name : {"Ostrel", "Birrel", "Quenta", "Dallor"})
      Link(fs::path(ORVEX_RUN_DIR) / "dll" / "forms" / (std::string(name) + ".so"),
           runDir_ / "dll" / "forms" / (std::string(name) + ".so"));
    fs::create_directories(runDir_ / "DeviceStatus");
    std::ofstream(runDir_ / "DeviceStatus" / "KTH9Status.ini", std::ios::binary) << "[Status]\r\nName=KTH9 States\r\n";
    previous_ = fs::current_path();
    void* library = dlopen((runDir_ / "TestDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<TZMAbstractDriverDLL* (*)(char*, int)>(dlsym(library, "CreateDriver"));
    log_ = reinterpret_cast<const char* (*)()>(dlsym(library, "TestDriverLog"));
    std::string dir = runDir_.string();
    before_ = log_();
    driver_ = dynamic_cast<TZMDriverDLL*>(create(dir.data(), 1));
    ASSERT_NE(driver_, nullptr);
  }
  void TearDown() override {
    delete driver_;
    fs::current_path(previous_);
  }
  platform::ScriptedDialogs dialogs_;
  fs::path runDir_, previous_;
  TZMDriverDLL* driver_ = nullptr;
  const char* (*log_)() = nullptr;
  std::string before_;
};

TEST_F(FormsTest, SettingsFormWorksOnTheProtocolContainer) {
  for (const auto& shown : dialogs_.Shown()) ADD_FAILURE() << shown.text;
  EXPECT_EQ(std::string(log_()).substr(before_.size()), "form added;separator added;form added;");
  auto* form = dynamic_cast<TConnectionSettingsForm*>(driver_->GetSetupForm());
  ASSERT_NE(form, nullptr);
  TZMObject* container = FindContainedObject(driver_->GetDevice(), "TCP and COM Protocol");
  EXPECT_EQ(form->GetContainer(), container);
  EXPECT_NE(driver_->GetDeviceFileChangedSlot(2), nullptr);

  std::string caption;
  platform::RunOnGuiAndWait([&] {
    caption = driver_->GetStatusTreeForm()->Caption();
    form->ReadFromObjects();
    form->Apply();  // unchanged values survive a round trip
  });
  EXPECT_EQ(caption, "Status");
  auto* record = dynamic_cast<TZMCommData*>(FindContainedObject(driver_->GetDevice(), "Frame Data"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetCommSettings()->GetName(), "None");
  EXPECT_EQ(record->GetCommSettings()->GetBaudRate(), 57600u);
}

// Objects and forms find what they contain by one rule: the exact name, letter case and spaces
// included.
TEST_F(FormsTest, ContainedObjectsAreFoundByTheirExactName) {
  TZMObject* device = driver_->GetDevice();
  TAbstractForm* settings = driver_->GetSetupForm();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(settings, nullptr);
  const struct {
    bool inForm;
    const char* name;
    bool found;
  } cases[] = {
      {false, "Frame Data", true},          {false, "frame data", false},        {false, "Frame Data ", false},
      {false, "Frame", false},              {true, "DeviceFileChanged", true},   {true, "devicefilechanged", false},
      {true, " DeviceFileChanged", false},  {true, "DeviceFile", false},
  };
  for (const auto& c : cases) {
    TZMObject* object = c.inForm ? FindContainedFormObject(settings, c.name) : FindContainedObject(device, c.name);
    EXPECT_EQ(object != nullptr, c.found) << c.inForm << " '" << c.name << "'";
    if (object) {
      EXPECT_EQ(object->GetName(), c.name);
    }
  }
  EXPECT_EQ(FindContainedObject(nullptr, "Frame Data"), nullptr);
  EXPECT_EQ(FindContainedFormObject(nullptr, "DeviceFileChanged"), nullptr);
}

TEST_F(FormsTest, StatusTreeFormCopiesTheDecodedTree) {
  auto* tree = dynamic_cast<TStatusTreeForm*>(driver_->GetStatusTreeForm());
  ASSERT_NE(tree, nullptr);
  auto* status = dynamic_cast<TZMSignal1<uint64_t>*>(FindContainedObject(driver_->GetDevice(), "Status"));
  ASSERT_NE(status, nullptr);
  std::thread device([status] { status->Emit(0); });  // delivered on a thread of its own, as a device does
  device.join();
  auto rows = tree->Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].depth, 0);
  EXPECT_EQ(rows[0].name, "KTH Status");
  bool mask = false;
  for (const auto& row : rows) mask |= row.depth == 1 && row.name == "KTH9 States";
  EXPECT_TRUE(mask);
  EXPECT_TRUE(platform::RunOnGuiAndWait([] {}));  // the view's update has been served
}

}  // namespace

namespace {
// The forms ran on the platform's own GUI thread: end it while the process is whole.
class GuiThreadEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { platform::ShutdownGui(); }
};
const auto* const kGuiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiThreadEnvironment());
}  // namespace

// Qt keeps a few allocations of its own GUI-thread bookkeeping for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libQt6Core.so\n"; }
