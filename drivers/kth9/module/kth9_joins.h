#pragma once
// The joins by name between the heating device and its panel, shared by the driver entry and
// the C interface; a join is skipped when either end is missing.
#include "platform/win_types.h"

class TZMObject;

namespace kth9 {

// `from`'s object `fromName` -> `to`'s object `toName`; false when either is missing.
bool JoinByName(TZMObject* from, const AnsiString& fromName, TZMObject* to, const AnsiString& toName);
// The device's values, channel descriptors, status and zone names to the panel's form object;
// the panel's four settings to the device's slots.
void JoinDeviceAndPanel(TZMObject* device, TZMObject* panelObject);

}  // namespace kth9
