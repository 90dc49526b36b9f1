// The driver library as the shell loads it: KTH9.so opened with dlopen from the run directory,
// CreateDriver joining device, panel, decoder and forms, then the device switched on against
// the controller simulator on a pseudo-terminal linked as COM7, and its values arriving.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

#include "device/tzmabstractacq20.h"
#include "device/tzmabstractdriverdll.h"
#include "device/tzmcommdata.h"
#include "device/tzmdriverdll.h"
#include "framework/tzmslot.h"
#include "framework/tzminifile.h"
#include "panels/tzmlayeredwindow.h"
#include "platform/dialog_service.h"
#include "run_folder.h"
#include "sim/kth9/kth9_simulator.h"
#include "platform/gui_thread.h"

namespace {

namespace fs = std::filesystem;
using Values = TZMList<int64_t*>;

// Serves GUI events (this is the GUI thread) until the condition holds.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
  platform::EnsureGuiThread();  // the test's application is adopted on this thread
  return platform::WaitServingEvents(condition, std::chrono::milliseconds(timeoutMs));
}

// RTLD_NOW makes an unresolved function symbol fail here with a dlerror text instead of at its
// first call. RTLD_LOCAL keeps the library's symbols out of the global scope, so entry points are
// fetched with dlsym.
void* OpenLibrary(const fs::path& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

// What a host receives from the driver's public objects.
class Receiver : public TZMObject {
 public:
  // The slots keep a pointer to this object, so it has to stay in place while anything delivers to
  // them.
  Receiver() {
    data.SetCallback(&Receiver::OnData, this);
    status.SetCallback(&Receiver::OnStatus, this);
  }
  // Returns a copy made under the lock, so the caller can examine it while the next delivery
  // replaces the list.
  std::vector<double> Values_() {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::vector<uint64_t> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  TZMSlot1<Values*> data;
  TZMSlot1<uint64_t> status;

 private:
  // Each delivery replaces the previous values, and a null list leaves none. The numbers are
  // converted and copied here, so nothing of the list is used after the handler returns.
  void OnData(Values* list) {
    std::lock_guard lock(mutex_);
    values_.clear();
    for (int i = 0; list && i < list->Count(); ++i)
      values_.push_back(TZMAbstractAcq20::Convert__INT64ToDouble(static_cast<uint64_t>(*list->Get(i))));
  }
  // Status words pile up in order of arrival, unlike the values, so the latest one is at the back.
  void OnStatus(uint64_t word) {
    std::lock_guard lock(mutex_);
    statuses_.push_back(word);
  }
  std::mutex mutex_;
  std::vector<double> values_;
  std::vector<uint64_t> statuses_;
};

// SetUp only finds CreateDriver; each test calls Create itself, which lets it choose the flag and
// prepare files or the environment before the driver starts.
class DriverModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runDir_ = folder_.Path();
    // Creating the driver makes the run directory the current one, so the old one is kept for
    // TearDown. It is stored before the first ASSERT, so it is there even when loading fails.
    previousDir_ = fs::current_path();
    library_ = OpenLibrary(kth9test::RunFolder::Library());
    ASSERT_NE(library_, nullptr) << dlerror();
    create_ = reinterpret_cast<TZMAbstractDriverDLL* (*)(char*, int32_t)>(dlsym(library_, "CreateDriver"));
    ASSERT_NE(create_, nullptr);
  }
  void TearDown() override {
    // The driver goes while the run folder and the dialog recorder still exist. Deleting null is
    // harmless when no driver was created or the test has already deleted it.
    delete driver_;
    fs::current_path(previousDir_);
  }
  void Create(int32_t flag) {
    // CreateDriver takes a char*, so it is given a writable copy of the path.
    std::string dir = runDir_.string();
    driver_ = create_(dir.data(), flag);
    ASSERT_NE(driver_, nullptr);
  }

  // Declared first, so it is in place before the other members and outlives them.
  platform::ScriptedDialogs dialogs_;
  kth9test::RunFolder folder_{"kth9-driver"};
  fs::path runDir_, previousDir_;
  void* library_ = nullptr;
  TZMAbstractDriverDLL* (*create_)(char*, int32_t) = nullptr;
  TZMAbstractDriverDLL* driver_ = nullptr;
};

TEST_F(DriverModuleTest, AssemblesDeviceDecoderPanelAndForms) {
  Create(1);
  // A sound run folder must start without a single dialog; the text of one that appears becomes
  // the failure message.
  for (const auto& shown : dialogs_.Shown()) ADD_FAILURE() << shown.text;
  EXPECT_EQ(fs::current_path(), runDir_);
  ASSERT_NE(driver_->GetForm(), nullptr);
  EXPECT_EQ(driver_->GetForm()->GetPanelName(), "KTH9");
  ASSERT_NE(driver_->GetDevice(), nullptr);
  // The host finds these objects by name, so renaming one breaks its connections.
  for (const char* name : {"MeasureDataList", "MeasureInfoList", "ConfigList", "ConfigTrigger", "SetProcessAndRun",
                           "LogMessage", "ProjectFileChanged", "DeviceFileChanged", "CommunicationState"})
    EXPECT_NE(FindContainedObject(driver_, name), nullptr) << name;
  auto* driver = dynamic_cast<TZMDriverDLL*>(driver_);
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(driver->GetDecoder(), nullptr);
  EXPECT_NE(FindContainedObject(driver->GetDecoder(), "KTH9 Status"), nullptr);  // the masks file was read
  EXPECT_NE(driver->GetDeviceFileChangedSlot(2), nullptr);
  EXPECT_NE(driver_->GetSetupForm(), nullptr);  // the COM-and-TCP settings form

  auto describe = reinterpret_cast<AnsiString* (*)()>(dlsym(library_, "GetDescription"));
  ASSERT_NE(describe, nullptr);
  AnsiString* text = describe();
  // Both calls must return the same pointer: the text is shared between callers and not theirs to
  // delete.
  EXPECT_EQ(text, describe());
  EXPECT_EQ(*text, "This is driver to remote control KTH 8 device");
}

// The shell and a C-interface host start on one run directory: the masks are read while the
// other program holds the file, and the file is left as it was.
TEST_F(DriverModuleTest, MasksLoadWhileAnotherProgramHoldsTheFile) {
  std::string before;
  {
    std::ifstream in(folder_.MasksFile(), std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), {});
  }
  {
    // Opened before Create and kept to the end of the block, so the lock is held during the whole
    // load and the second reading.
    TZMIniFile holder(folder_.MasksFile().string());  // holds the store's exclusive lock
    Create(1);
    for (const auto& shown : dialogs_.Shown()) ADD_FAILURE() << shown.text;
    auto* driver = dynamic_cast<TZMDriverDLL*>(driver_);
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(FindContainedObject(driver->GetDecoder(), "KTH9 Status"), nullptr);
    std::ifstream in(folder_.MasksFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  }
}

TEST_F(DriverModuleTest, PlainWindowWhenTheFlagsLowByteIsZero) {
  // 0x100 is not zero as a whole, but its low byte is, so a test of the full flag would wrongly
  // give a layered window.
  Create(0x100);
  ASSERT_NE(driver_->GetForm(), nullptr);
  EXPECT_EQ(driver_->GetForm()->GetPanelName(), "KTH9");
  auto* window = dynamic_cast<TZMLayeredWindow*>(driver_->GetForm());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->IsLayered());
}

TEST_F(DriverModuleTest, SwitchedOnItReadsTheControllerOnComPort) {
  // The process id keeps test runs going on at the same time out of each other's link directory.
  fs::path comDir = fs::temp_directory_path() / ("orvex-kth9-module-" + std::to_string(getpid()));
  kth9sim::Kth9Simulator::Options options;
  options.linkDir = comDir.string();
  options.linkName = "COM7";
  kth9sim::Kth9Simulator simulator(options);
  std::string error;
  ASSERT_TRUE(simulator.Start(&error)) << error;
  // Set before the device is switched on; the wait below recognises the reading by its being above
  // 100.
  simulator.Controller().With([](kth9sim::ControllerState& state) { state.zones[0].temperature = 123.0; });
  setenv("ORVEX_COM_DIR", comDir.c_str(), 1);

  Create(1);
  // The host's frame provider performs the device's serial transactions.
  void* vorletLibrary = OpenLibrary(fs::path(ORVEX_RUN_DIR) / "dll" / "objects" / "Vorlet.so");
  ASSERT_NE(vorletLibrary, nullptr) << dlerror();
  auto createObject = reinterpret_cast<TZMObject* (*)()>(dlsym(vorletLibrary, "CreateObject"));
  ASSERT_NE(createObject, nullptr);
  TZMObject* vorlet = createObject();
  ASSERT_NE(vorlet, nullptr);
  TZMObject* device = driver_->GetDevice();
  ASSERT_NE(FindContainedObject(device, "FD"), nullptr);
  // Without this link the device has nothing to carry out its serial transactions.
  FindContainedObject(device, "FD")->ConnectToObject(FindContainedObject(vorlet, "FD"));
  auto* record = dynamic_cast<TZMCommData*>(
      FindContainedObject(FindContainedObject(device, "TCP and COM Protocol"), "Frame Data"));
  ASSERT_NE(record, nullptr);
  // Must equal the simulator's linkName, or the device would look for another port.
  record->GetCommSettings()->SetName("COM7");

  Receiver receiver;
  // Both slots are connected before SetCE(1), so the first deliveries are not missed.
  FindContainedObject(driver_, "MeasureDataList")->ConnectToObject(&receiver.data);
  FindContainedObject(device, "Status")->ConnectToObject(&receiver.status);
  driver_->SetCE(1);
  // Done when the latest status word has its lowest bit clear and a list of at least 12 values
  // starts above 100. The size is tested before values[0], so an empty list is never indexed.
  EXPECT_TRUE(WaitFor([&] {
    auto words = receiver.Statuses();
    auto values = receiver.Values_();
    return !words.empty() && (words.back() & 1) == 0 && values.size() >= 12 && values[0] > 100.0;
  }));
  // Fetched anew, perhaps from a later delivery, and EXPECT_TRUE goes on after a timeout, so the
  // size is asserted again before indexing.
  auto values = receiver.Values_();
  ASSERT_GE(values.size(), 12u);
  // Accepts readings from about 122.89 to 123.11.
  EXPECT_NEAR(values[0], 123.0, 0.11);
  driver_->SetCE(0);
  // Deleted here, while the receiver, the Vorlet object and the simulator it is connected to still
  // exist; the null keeps TearDown from deleting it twice.
  delete driver_;
  driver_ = nullptr;
  delete vorlet;
  simulator.Stop();
  unsetenv("ORVEX_COM_DIR");
  // With an error code, remove_all reports a file system failure there instead of throwing, so
  // cleanup cannot fail the test.
  std::error_code ec;
  fs::remove_all(comDir, ec);
}

}  // namespace
