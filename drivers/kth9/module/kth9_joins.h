#pragma once
// What the driver entry and the C interface share in assembling the driver: the joins by name
// between the heating device and its panel (a join is skipped when either end is missing) and
// the thread its windows live on.
#include <functional>

#include "platform/win_types.h"

class TZMObject;

namespace kth9 {

// Runs task on the GUI thread (started when the host runs no Qt application), else on the caller's.
void OnGuiThread(const std::function<void()>& task);
// `from`'s object `fromName` -> `to`'s object `toName`; false when either is missing.
bool JoinByName(TZMObject* from, const AnsiString& fromName, TZMObject* to, const AnsiString& toName);
// The device's values, channel descriptors, status, zone names and line faults to the panel's
// form object; the panel's four settings to the device's slots.
void JoinDeviceAndPanel(TZMObject* device, TZMObject* panelObject);

}  // namespace kth9
