// A driver library for the shell's tests: a TZMDriverDLL with a small device that contains an
// "FD" signal and a layered panel, so the shell can join, register, show and hide it.
#include <atomic>
#include <new>
#include <string>

#include "device/tzmabstractdevice.h"
#include "device/tzmdriverdll.h"
#include "device/tzmframedata.h"
#include "framework/tzmsignal.h"
#include "panels/tzmlayeredwindow.h"

namespace {
std::atomic<int> g_devicesDeleted{0};
}

class ShellTestDevice : public TZMAbstractDevice {
 public:
  ShellTestDevice() {
    fd_ = new TZMSignal1<TZMFrameData*>();
    fd_->SetName("FD");
    fd_->AddOwnerObject(this);
  }
  ~ShellTestDevice() override {
    Terminate();
    WaitFor(0xFFFFFFFFu);
    ++g_devicesDeleted;
  }
  void ReadCycle() override {}
  void SendPendingRequests() override {}
  void FirstRunInit() override {
    WriteScope hold(this);
    FirstRun = false;
  }
  uint64_t GetStatusWord() override { return 0; }
  bool IsRunning() {
    ReadScope hold(this);
    return Running;
  }

 private:
  TZMSignal1<TZMFrameData*>* fd_;
};

class ShellTestPanel : public TZMLayeredWindow, public TZMDriverPanel {
 public:
  ShellTestPanel() : TZMLayeredWindow(nullptr, "Test Panel", "", nullptr, true) {
    formObject_.SetName("Panel Object");
    SetName("Test Panel");
    SetWidth(120);
    SetHeight(60);
  }
  AnsiString GetPanelName() override { return GetName(); }
  void SetPanelName(AnsiString name) override { SetName(std::move(name)); }
  TZMObject* GetFormObject() override { return &formObject_; }
  void AddForm(TAbstractForm*) override {}
  void ClosePanelWindow() override { Hide(); }

 private:
  TZMObject formObject_;
};

extern "C" __attribute__((visibility("default"))) TZMAbstractDriverDLL* CreateDriver(char* directory, int flag) {
  if (flag != 1) return nullptr;
  auto* driver = new (std::nothrow) TZMDriverDLL(directory);
  if (!driver) return nullptr;
  auto* device = new ShellTestDevice();
  auto* panel = new ShellTestPanel();
  driver->ConnectObjects(device, panel, nullptr, 2);
  return driver;
}

extern "C" __attribute__((visibility("default"))) bool ShellTestDeviceRunning(TZMObject* device) {
  auto* d = dynamic_cast<ShellTestDevice*>(device);
  return d && d->IsRunning();
}

extern "C" __attribute__((visibility("default"))) int ShellTestDevicesDeleted() { return g_devicesDeleted.load(); }

// A library that exports CreateDriver but hands back no driver.
