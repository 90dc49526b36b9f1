// A driver library for the driver container's tests: CreateDriver builds a TZMDriverDLL around
// a small device with a protocol container and a COM record, and a minimal panel object.
#include <mutex>
#include <new>
#include <string>

#include "device/tzmabstractdevice.h"
#include "device/tzmcommdata.h"
#include "device/tzmdriverdll.h"
#include "device/tzmprotocolcontainer.h"
#include "platform/dynamic_library.h"

namespace {
std::mutex g_logMutex;
std::string g_log;
// Each entry ends with a semicolon. The log belongs to the library and not to one driver, so
// entries of earlier drivers stay in it, and a test that needs one driver's lines cuts off what
// was there before.
void Log(const std::string& line) {
  std::lock_guard lock(g_logMutex);
  g_log += line + ";";
}
}  // namespace

class TestDriverDevice : public TZMAbstractDevice {
 public:
  TestDriverDevice() {
    for (int i = 0; i < 2; ++i) {
      GetValueList()->Add(new int64_t(0));
      auto* info = new TZMAcquisitor20ChannelsInfo();
      info->SetName("Zone" + std::to_string(i + 1));
      GetChannelList()->Add(info);
    }
    protocol_ = new TZMProtocolContainer();
    protocol_->SetName("TCP and COM Protocol");
    // The order in which objects are added fixes their position. After the 13 objects of the
    // device base, the protocol container is number 13 and the record number 14, and the sections
    // of the saved INI file are named by these numbers.
    protocol_->AddOwnerObject(this);
    record_ = new TZMCommData();
    record_->GetCommSettings()->SetName("None");
    record_->GetCommSettings()->SetBaudRate(57600);
    record_->AddOwnerObject(this);
    protocol_->SetDeviceGroup(177);
    protocol_->SetDeviceLogicGroup(200);
    protocol_->SetDriverAddress(1);
    protocol_->SetDeviceAddress(200);
    protocol_->SetFrameData(record_);
  }
  ~TestDriverDevice() override {
    // The thread is ended first, since it calls this class's overrides. The log line comes after
    // the wait, so it also marks the end of the thread.
    Terminate();
    WaitFor(0xFFFFFFFFu);
    Log("device deleted");
  }
  void ReadCycle() override { StatusSignal->Emit(GetStatusWord()); }
  void SendPendingRequests() override {}
  void FirstRunInit() override {
    WriteScope hold(this);
    FirstRun = false;
  }
  uint64_t GetStatusWord() override { return 0; }
  // Running is read under the object's read lock because the question comes from another thread
  // than the device's.
  bool IsRunning() {
    ReadScope hold(this);
    return Running;
  }

 private:
  TZMProtocolContainer* protocol_;
  TZMCommData* record_;
};

class TestPanel : public TZMDriverPanel {
 public:
  TestPanel() { formObject_.SetName("Panel Object"); }
  ~TestPanel() override { Log("panel deleted"); }
  AnsiString GetPanelName() override { return name_; }
  void SetPanelName(AnsiString name) override { name_ = std::move(name); }
  TZMObject* GetFormObject() override { return &formObject_; }
  // A null form stands for a separator, so a form that could not be loaded leaves the same entry.
  void AddForm(TAbstractForm* form) override { Log(form ? "form added" : "separator added"); }
  void ClosePanelWindow() override { Log("panel closed"); }

 private:
  AnsiString name_ = "KTH";
  TZMObject formObject_;
};

PLATFORM_PLUGIN_ABI();

extern "C" __attribute__((visibility("default"))) TZMAbstractDriverDLL* CreateDriver(char* directory, int) {
  auto* driver = new (std::nothrow) TZMDriverDLL(directory);
  if (!driver) return nullptr;
  auto* device = new TestDriverDevice();
  auto* panel = new TestPanel();
  auto* contained = device->GetContainedObjectList();
  // The driver also lists the device's objects as its own, so a host can reach them by name
  // through the driver.
  for (int i = 0; i < contained->Count(); ++i) driver->ContainObject(contained->Get(i));
  driver->ConnectObjects(device, panel, nullptr, 2);
  // The path has Windows separators and is relative; it resolves against the run directory, which
  // is the current directory once the driver is built.
  driver->LoadStatusFile(".\\DeviceStatus\\KTH9Status.ini");
  return driver;
}

extern "C" __attribute__((visibility("default"))) const char* TestDriverLog() {
  // The text is copied into a static string so that the pointer outlives the lock. The next call
  // overwrites it, so callers must copy what they want to keep.
  static std::string copy;
  std::lock_guard lock(g_logMutex);
  copy = g_log;
  return copy.c_str();
}

extern "C" __attribute__((visibility("default"))) bool TestDriverRunning(TZMObject* device) {
  // Null or an object of another type gives false.
  auto* d = dynamic_cast<TestDriverDevice*>(device);
  return d && d->IsRunning();
}
