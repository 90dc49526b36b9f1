// A library of ours loaded by a host that runs no Qt application: it shows a device panel with a
// tray icon and chooses "Exit" from the tray menu. The panel goes, the process's GUI thread stays.
#include <chrono>
#include <memory>

#include "panels/tzmabstractlayereddeviceform.h"
#include "panels/tzmpopupmenu.h"
#include "panels/tzmtrayicon.h"
#include "platform/gui_thread.h"
#include "platform/win_messages.h"
#include "platform/win_window.h"

using namespace platform;

// 0 on success, else the number of the step that failed.
extern "C" __attribute__((visibility("default"))) int host_probe_run() {
  std::unique_ptr<TZMAbstractLayeredDeviceForm> panel;
  if (!RunOnGuiAndWait([&] {
        panel = std::make_unique<TZMAbstractLayeredDeviceForm>(nullptr, "Oven", "", nullptr, true);
        panel->SetWidth(213);
        panel->SetHeight(270);
        panel->AttachMode(0x30000);
        panel->Show();
      }))
    return 1;
  if (panel->GetTrayIcon() == nullptr) return 2;
  // The tray menu of a panel without forms: break, "About" (2), "Exit" (3).
  TZMPopupMenu::SetChooserForTesting([](const TZMPopupMenu&) { return 3; });
  RunOnGuiAndWait([&] {
    panel->GetTrayIcon()->HandleMessage(panel->GetHandle(), TZMTrayIcon::kCallbackMessage,
                                        panel->GetTrayIcon()->GetIconId(), WM_RBUTTONUP);
  });
  TZMPopupMenu::SetChooserForTesting(nullptr);
  bool hidden = false;
  if (!RunOnGuiAndWait([&] { hidden = !IsWindowVisible(panel->GetHandle()); })) return 3;
  if (!hidden) return 4;
  // Whatever the host does next, its windows are still served.
  const bool served = WaitServingEvents([] { return GuiAvailable(); }, std::chrono::seconds(1));
  if (!served) return 5;
  bool ran = false;
  if (!RunOnGuiAndWait([&] { ran = true; }) || !ran) return 6;
  if (!RunOnGuiAndWait([&] { panel.reset(); })) return 7;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int host_probe_shutdown() {
  ShutdownGui();
  return GuiAvailable() ? 1 : 0;
}
