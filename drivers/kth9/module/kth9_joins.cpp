/*
 * Connects the device and its panel by looking up contained objects by name, and moves window work
 * to the GUI thread.
 */
#include "drivers/kth9/module/kth9_joins.h"

#include "device/tzmdriverdll.h"
#include "platform/gui_thread.h"

namespace kth9 {

void OnGuiThread(const std::function<void()>& task) {
  // Waiting matters because callers pass lambdas that capture their locals by reference. If either
  // step fails, the task runs on the calling thread.
  if (!platform::EnsureGuiThread() || !platform::RunOnGuiAndWait(task)) task();
}

bool JoinByName(TZMObject* from, const AnsiString& fromName, TZMObject* to, const AnsiString& toName) {
  TZMObject* source = FindContainedObject(from, fromName);
  TZMObject* target = FindContainedObject(to, toName);
  if (!source || !target) return false;
  source->ConnectToObject(target);
  return true;
}

void JoinDeviceAndPanel(TZMObject* device, TZMObject* panelObject) {
  JoinByName(device, "MeasureDataList", panelObject, "MeasureDataList");
  JoinByName(device, "MeasureInfoList", panelObject, "ChannelInfoSlot");
  JoinByName(device, "Status", panelObject, "Status");
  JoinByName(panelObject, "HeatingRegulatorMode", device, "HeatingRegulatorMode");
  JoinByName(panelObject, "HeatingRegulatorOn", device, "HeatingRegulatorOn");
  // The names differ at the two ends here and in some other joins. Results are ignored, so a
  // renamed object drops its connection silently.
  JoinByName(panelObject, "DestinationTemperature", device, "DestinationTemp");
  JoinByName(panelObject, "HeatingTimer", device, "HeatingTime");
  JoinByName(device, "ZoneName", panelObject, "ZoneName");
  JoinByName(device, "LineFault", panelObject, "LineFault");
}

}  // namespace kth9
