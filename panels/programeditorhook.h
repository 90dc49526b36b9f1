#pragma once
// Connects a device panel's program button and program list to the "Manage Programs" editor.
class TZMAbstractLayeredDeviceForm;
class TSaveConfigurationForm;

// Installs the editor on the panel. `prepare`, when given, is called on each editor before it
// is shown (tests use it to drive the form instead of a person).
#include <functional>
void InstallProgramEditor(TZMAbstractLayeredDeviceForm* panel,
                          std::function<void(TSaveConfigurationForm*)> prepare = nullptr);
