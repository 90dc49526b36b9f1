// The C interface for callers without an object model: InitKTH builds the driver, device, panel
// and frame provider once per process; integer getters and setters go through the adapter;
// CloseKTH takes everything down. The panel lives on the GUI thread, whoever the caller is.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "device/tzmdriverdll.h"
#include "drivers/kth9/module/kth9_joins.h"
#include "drivers/kth9/module/kth9labview.h"
#include "drivers/kth9/module/tzmkth9devicesetup.h"
#include "drivers/kth9/module/tzmkthform.h"
#include "drivers/kth9/tzmkth9device.h"
#include "framework/tzminifile.h"
#include "include/kth9.h"
#include "panels/tzmlayeredapplication.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"
#include "platform/gui_thread.h"
#include "platform/paths.h"

// Checked against the installed header's declarations.
#define KTH9_EXPORT extern "C" KTH9_API

namespace {

constexpr const char* kFrameProviderPath = ".\\dll\\objects\\Vorlet.dll";
constexpr const char* kParameterFile = ".\\defaultGMU";
constexpr const char* kSection = "KTH9_LabVIEW";
constexpr const char* kFormSection = "KTH9_LabVIEW-Form";

struct InterfaceState {
  KTH9LabVIEW* adapter = nullptr;
  TZMDriverDLL* driver = nullptr;
  TZMKTH9Device* device = nullptr;
  TZMKTH9DeviceSetup* setupForm = nullptr;  // owned by the driver object
  TZMKTHForm* panel = nullptr;
  TZMLayeredApplication* application = nullptr;
  TZMObject* frameProvider = nullptr;      // the object the library created
  TZMObject* frameProviderCopy = nullptr;  // the copy kept beside it
  HINSTANCE frameProviderLibrary = nullptr;
  bool initialised = false;
};

InterfaceState g_state;
// InitKTH and CloseKTH against each other and the calls that read the state.
std::recursive_mutex g_stateMutex;

void OnGui(const std::function<void()>& task) { kth9::OnGuiThread(task); }

void LoadFrameProvider() {
  std::string path = platform::ToLinuxPath(kFrameProviderPath);
  g_state.frameProviderLibrary = platform::LoadLibrary(path);
  auto create = g_state.frameProviderLibrary
                    ? reinterpret_cast<TZMObject* (*)()>(platform::GetProcAddress(g_state.frameProviderLibrary,
                                                                                  "CreateObject"))
                    : nullptr;
  // Its objects cross into this library: one built for another platform interface is not called.
  if (const std::string mismatch = create ? platform::AbiMismatch(g_state.frameProviderLibrary, path) : "";
      !mismatch.empty()) {
    platform::ShowMessage(mismatch);
    return;
  }
  g_state.frameProvider = create ? create() : nullptr;
  g_state.frameProviderCopy = g_state.frameProvider ? g_state.frameProvider->CreateCopy() : nullptr;
  if (!g_state.frameProviderCopy) platform::ShowMessage("Error loading: " + path);
}

void LoadParameters() {
  // Reading never writes: a missing file is not left behind as an empty one.
  TZMIniFile ini(platform::ToLinuxPath(kParameterFile), TZMIniFile::Access::ReadOnly);
  g_state.driver->LoadParameters(kSection, &ini);
  g_state.panel->LoadParameters(kFormSection, &ini);
}

// Everything after the device thread has ended (or is ended by the driver object's deletion).
bool TakeDown() {
  OnGui([] {
    if (g_state.application && g_state.panel) g_state.application->RemoveWindow(g_state.panel);
    delete g_state.adapter;
    g_state.adapter = nullptr;
    if (g_state.panel) g_state.panel->Hide();
    delete g_state.driver;  // deletes the device, the panel and the forms it loaded
    g_state.driver = nullptr;
    g_state.device = nullptr;
    g_state.setupForm = nullptr;
    g_state.panel = nullptr;
    delete g_state.application;
    g_state.application = nullptr;
  });
  delete g_state.frameProviderCopy;
  g_state.frameProviderCopy = nullptr;
  if (g_state.frameProvider) delete g_state.frameProvider;
  g_state.frameProvider = nullptr;
  bool freed = false;
  if (g_state.frameProviderLibrary) freed = platform::FreeLibrary(g_state.frameProviderLibrary);
  g_state.frameProviderLibrary = nullptr;
  g_state.initialised = false;
  return freed;
}

KTH9LabVIEW* Adapter() { return g_state.initialised ? g_state.adapter : nullptr; }

bool ValidZone(int32_t zone) { return zone == 1 || zone == 2; }

// -1 not initialised, -3 no communication, -1 bad zone, else the value.
int32_t ZoneValue(int32_t zone, int32_t KTH9LabVIEW::ZoneValues::*field) {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  if (!adapter) return -1;
  if (!adapter->IsCommunicationGood()) return -3;
  if (!ValidZone(zone)) return -1;
  return adapter->GetZone(zone - 1).*field;
}

int32_t SetterResult(KTH9LabVIEW* adapter, bool acceptable) {
  if (!adapter->IsCommunicationGood()) return -3;
  return acceptable ? 0 : -1;
}

// The library leaves the process while the interface is still up. The handler belongs to this
// library: it runs when the library is really unloaded, or, since a library that defines unique
// symbols stays mapped after dlclose, when the process ends. Either way it runs before the static
// objects of this library and of the plug-ins it loaded are destroyed. A process that ends on the
// main thread that initialised the interface gets here earlier, while the GUI thread still serves
// (RegisterUnloadHook).
void TakeDownAtUnload() {
  std::lock_guard lock(g_stateMutex);
  if (!g_state.initialised) return;
  platform::ShowMessage("Error. Memory is not released. Function 'CloseKTH' was not called");
  // The device thread ends before the adapter it delivers to goes.
  g_state.driver->SetCE(0);
  TakeDown();
}

// A process that ends on the main thread takes the interface down before the GUI thread ends, so
// the windows go on the GUI thread while it still serves, not after the toolkit has ended.
void RegisterUnloadHook() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(TakeDownAtUnload); });
  platform::AtMainThreadExit(TakeDownAtUnload);
}

}  // namespace

KTH9_EXPORT int32_t InitKTH(const char* directory) {
  std::lock_guard lock(g_stateMutex);
  if (g_state.initialised) return -1;
  OnGui([directory] {
    g_state.adapter = new KTH9LabVIEW();
    g_state.driver = new TZMDriverDLL(directory);
    g_state.device = new TZMKTH9Device();
    g_state.setupForm = new TZMKTH9DeviceSetup();
    g_state.panel = new TZMKTHForm(nullptr, "KTH", "", nullptr, true);
    g_state.application = new TZMLayeredApplication();
    g_state.adapter->SetDriver(g_state.driver);
    g_state.panel->SetName("KTH9");
    g_state.application->AddWindow(g_state.panel);
  });
  LoadFrameProvider();

  TZMObject* device = g_state.device;
  TZMObject* adapter = g_state.adapter;
  // The provider's own typed "FD" slot: a copy's slots carry no typed callback to deliver to.
  if (g_state.frameProviderCopy) kth9::JoinByName(device, "FD", g_state.frameProvider, "FD");
  kth9::JoinByName(device, "MeasureDataList", adapter, "MeasureDataList");
  kth9::JoinByName(device, "Status", adapter, "Status");
  for (const char* name : {"HeatingRegulatorMode", "HeatingRegulatorOn", "DestinationTemp", "HeatingTime"})
    kth9::JoinByName(adapter, name, device, name);
  kth9::JoinDeviceAndPanel(device, g_state.panel->GetFormObject());

  OnGui([] {
    g_state.driver->ConnectObjects(g_state.device, g_state.panel, g_state.setupForm, 1);
    g_state.driver->LoadStatusFile(".\\DeviceStatus\\KTH9Status.ini");
  });
  // The parameters go in before the thread starts, so that its first cycle uses them.
  OnGui(LoadParameters);
  g_state.driver->SetCE(1);
  OnGui([] { g_state.panel->Show(); });
  g_state.initialised = true;
  RegisterUnloadHook();
  return 0;
}

KTH9_EXPORT int32_t CloseKTH() {
  std::lock_guard lock(g_stateMutex);
  if (!g_state.initialised) return 0;
  g_state.driver->SetCE(0);
  return TakeDown() ? 1 : 0;
}

KTH9_EXPORT int32_t GetCurrentTemp(int32_t zone) { return ZoneValue(zone, &KTH9LabVIEW::ZoneValues::currentTemp); }
KTH9_EXPORT int32_t GetHeatingTime(int32_t zone) { return ZoneValue(zone, &KTH9LabVIEW::ZoneValues::heatingTime); }
KTH9_EXPORT int32_t GetHeatingMode(int32_t zone) { return ZoneValue(zone, &KTH9LabVIEW::ZoneValues::regulatorMode); }
KTH9_EXPORT int32_t GetTargetTime(int32_t zone) { return ZoneValue(zone, &KTH9LabVIEW::ZoneValues::targetTime); }
KTH9_EXPORT int32_t GetTargetTemp(int32_t zone) {
  return ZoneValue(zone, &KTH9LabVIEW::ZoneValues::destinationTemp);
}

KTH9_EXPORT uint8_t GetStateKTH(int32_t zone) {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  if (!adapter) return 1;
  if (!adapter->HasStatus() || !ValidZone(zone)) return 0;
  return adapter->GetZone(zone - 1).regulatorOn;
}

KTH9_EXPORT int32_t SetHeatingTemp(int32_t zone, int32_t temperature) {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  if (!adapter) return -1;
  bool send = temperature >= 1 && temperature <= 400;
  if (send) adapter->DestinationTemp->Emit(zone - 1, static_cast<double>(temperature));
  // A value that is not sent is not reported as done.
  return SetterResult(adapter, ValidZone(zone) && send);
}

KTH9_EXPORT int32_t SetHeatingTime(int32_t zone, int32_t minutes) {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  if (!adapter) return -1;
  bool send = minutes >= 1 && minutes <= 5999;
  if (send) adapter->HeatingTime->Emit(zone - 1, static_cast<double>(minutes));
  return SetterResult(adapter, ValidZone(zone) && send);
}

KTH9_EXPORT int32_t SetHeatingMode(int32_t zone, int32_t mode) {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  if (!adapter) return -1;
  bool send = mode == 1 || mode == 2;
  // The requested mode itself: 2 manual, 1 timer.
  if (send) adapter->HeatingRegulatorMode->Emit(zone - 1, mode == 2);
  return SetterResult(adapter, ValidZone(zone) && send);
}

KTH9_EXPORT int32_t SetTurnOnHeating(int32_t zone, int32_t on) {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  if (!adapter) return -1;
  adapter->HeatingRegulatorOn->Emit(zone - 1, (on & 0xFF) != 0);
  return SetterResult(adapter, ValidZone(zone));
}

KTH9_EXPORT int32_t SaveParametersKTH() {
  std::lock_guard lock(g_stateMutex);
  if (!g_state.initialised) return -1;
  std::string failure;
  OnGui([&failure] {
    // One whole write that replaces the file, or leaves it as it was.
    TZMIniFile ini(platform::ToLinuxPath(kParameterFile), TZMIniFile::Access::WholeSave);
    g_state.driver->SaveParameters(kSection, &ini);
    g_state.panel->SaveParameters(kFormSection, &ini);
    if (!ini.Save(&failure) && failure.empty()) failure = "the file could not be written";
  });
  if (failure.empty()) return 0;
  platform::NoticesWithoutWaiting notices;  // the caller has its answer at once; the message stays on screen
  platform::MessageBox(nullptr, "The heating driver's settings were not saved: " + failure, "Error",
                       platform::MB_OK | platform::MB_ICONERROR);
  return KTH9_NOT_SAVED;
}

KTH9_EXPORT uint64_t GetStatus() {
  std::lock_guard lock(g_stateMutex);
  KTH9LabVIEW* adapter = Adapter();
  return adapter ? adapter->GetStatusWord() : 0;
}
