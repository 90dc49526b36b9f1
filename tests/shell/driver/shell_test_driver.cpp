// A driver library for the shell's tests: a TZMDriverDLL with a small device that contains an
// "FD" signal and a layered panel, so the shell can join, register, show and hide it.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "device/tzmabstractdevice.h"
#include "device/tzmdriverdll.h"
#include "device/tzmframedata.h"
#include "framework/tzmsignal.h"
#include "panels/tzmlayeredwindow.h"
#include "platform/dynamic_library.h"

namespace {
std::atomic<int> g_devicesDeleted{0};
std::atomic<int> g_driversMade{0};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A start-up a test can hold: with SHELL_TEST_DRIVER_GATE naming a folder, the driver made as
// number SHELL_TEST_DRIVER_GATE_AT (from 0) leaves a file "waiting" there and waits, at most two
// minutes, for a file "go".
void WaitAtGate() {
  const int number = g_driversMade++;
  const char* gate = std::getenv("SHELL_TEST_DRIVER_GATE");
  const char* at = std::getenv("SHELL_TEST_DRIVER_GATE_AT");
  if (gate == nullptr || number != (at ? std::atoi(at) : 0)) return;
  std::ofstream(std::string(gate) + "/waiting") << number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!Exists(std::string(gate) + "/go") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
}  // namespace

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

PLATFORM_PLUGIN_ABI();

extern "C" __attribute__((visibility("default"))) TZMAbstractDriverDLL* CreateDriver(char* directory, int flag) {
  if (flag != 1) return nullptr;
  WaitAtGate();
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
