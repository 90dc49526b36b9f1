#pragma once
// The dialog service's GUI side: Qt dialogs, always shown on the GUI thread.
#include <string>

#include "platform/api.h"
#include "platform/dialog_service.h"

namespace platform {

// Wraps a backend so that every call runs on the GUI thread; a caller on another thread waits for
// the answer (a GUI thread that waits for that caller must wait with WaitServingEvents).
PLATFORM_API DialogBackend RunDialogsOnGuiThread(DialogBackend inner);
// Qt message boxes, input box and file dialogs, already wrapped to run on the GUI thread.
PLATFORM_API DialogBackend QtDialogBackend();
// True when dialogs can be seen: a real display, not the offscreen or minimal platform.
PLATFORM_API bool DisplayAvailable();
// Installs QtDialogBackend() when a display is available (programs call it at start-up); without
// one the service keeps its headless or scripted answers. Returns whether it installed.
PLATFORM_API bool InstallGuiDialogs();
// The Win32 filter "Text files|*.txt;*.log|All|*" as Qt writes it: "Text files (*.txt *.log);;All (*)".
PLATFORM_API std::string QtFileFilter(const std::string& win32Filter);

}  // namespace platform
