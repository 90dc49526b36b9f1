// The driver library's entry points: CreateDriver builds the driver object, the heating device,
// its setup form and its panel and joins them by name; GetDescription names the library.
#include <new>
#include <string>

#include "device/tzmdriverdll.h"
#include "drivers/kth9/module/kth9_joins.h"
#include "drivers/kth9/module/tzmkth9devicesetup.h"
#include "drivers/kth9/module/tzmkthform.h"
#include "drivers/kth9/tzmkth9device.h"
#include "platform/dynamic_library.h"

namespace {
// Lives from load to unload so that GetDescription's pointer stays valid.
AnsiString g_description;

void ContainIfFound(TZMObject* driver, TZMObject* owner, const char* name) {
  if (TZMObject* object = FindContainedObject(owner, name)) driver->ContainObject(object);
}
}  // namespace

PLATFORM_PLUGIN_ABI();

extern "C" __attribute__((visibility("default"))) TZMAbstractDriverDLL* CreateDriver(char* directory, int32_t flag) {
  auto* driver = new (std::nothrow) TZMDriverDLL(directory);
  if (!driver) return nullptr;
  auto* device = new TZMKTH9Device();
  // The windows live on the GUI thread, also in a host that runs no Qt application.
  TZMKTH9DeviceSetup* setupForm = nullptr;
  TZMKTHForm* panel = nullptr;
  kth9::OnGuiThread([&] {
    setupForm = new TZMKTH9DeviceSetup();
    panel = new TZMKTHForm(nullptr, "KTH", "", nullptr, (flag & 0xFF) != 0);
    panel->SetName("KTH9");
  });
  TZMObject* panelObject = panel->GetFormObject();
  kth9::JoinDeviceAndPanel(device, panelObject);

  ContainIfFound(driver, device, "MeasureDataList");
  ContainIfFound(driver, device, "MeasureInfoList");
  ContainIfFound(driver, panelObject, "ConfigList");
  ContainIfFound(driver, panelObject, "ConfigTrigger");
  ContainIfFound(driver, panelObject, "SetProcessAndRun");
  if (TZMObject* log = FindContainedObject(panelObject, "LogMessage")) {
    driver->ContainObject(log);
    kth9::JoinByName(device, "LogMessage", panelObject, "LogMessage");
  }
  ContainIfFound(driver, panelObject, "ProjectFileChanged");
  ContainIfFound(driver, device, "DeviceFileChanged");
  ContainIfFound(driver, device, "CommunicationState");
  ContainIfFound(driver, device, "RegisterDeviceAcq");

  kth9::OnGuiThread([&] { driver->ConnectObjects(device, panel, setupForm, 2); });
  driver->LoadStatusFile(".\\DeviceStatus\\KTH9Status.ini");
  TZMObject* changed = FindContainedObject(device, "DeviceFileChanged");
  TZMObject* settingsSlot = driver->GetDeviceFileChangedSlot(2);
  if (changed && settingsSlot) changed->ConnectToObject(settingsSlot);
  return driver;
}

extern "C" __attribute__((visibility("default"))) AnsiString* GetDescription() {
  g_description = "This is driver to remote control KTH 8 device";
  return &g_description;
}
