// A library of ours loaded by a host that runs no Qt application: it opens a window through the
// message layer, talks to it and closes it.
#include <atomic>
#include <chrono>

#include "platform/gui_thread.h"
#include "platform/win_window.h"

using namespace platform;

namespace {
std::atomic<int> created{0};
std::atomic<int> destroyed{0};
std::atomic<int> offGui{0};

LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (!IsGuiThread()) ++offGui;
  if (m == WM_CREATE) ++created;
  if (m == WM_DESTROY) ++destroyed;
  if (m == WM_USER) return static_cast<LRESULT>(wp + 1);
  return DefWindowProc(h, m, wp, lp);
}
}  // namespace

// 0 on success, else the number of the step that failed.
extern "C" __attribute__((visibility("default"))) int host_probe_run() {
  WindowProcedure p;
  p.proc = &Proc;
  created = destroyed = 0;
  HWND h = CreateWindowEx(0, "HostProbe", "Host probe", WS_POPUP | WS_VISIBLE, 10, 10, 120, 80, nullptr, p);
  if (!h) return 1;
  if (IsGuiThread()) return 2;  // the host's thread is not the GUI thread
  if (created != 1) return 3;
  if (SendMessage(h, WM_USER, 41, 0) != 42) return 4;
  if (!IsWindowVisible(h)) return 5;
  if (!SetTimer(h, 1, 5)) return 6;
  if (!PostMessage(h, WM_CLOSE, 0, 0)) return 7;
  const bool gone = WaitServingEvents([&] { return !IsWindow(h); }, std::chrono::seconds(30));
  if (!gone) return 8;
  if (destroyed != 1) return 9;
  if (offGui != 0) return 10;  // every message ran on the GUI thread
  return 0;
}

// Ends the GUI thread with a window still open: the window goes with the application, and
// nothing can be opened afterwards. 0 on success.
extern "C" __attribute__((visibility("default"))) int host_probe_shutdown() {
  destroyed = 0;
  WindowProcedure p;
  p.proc = &Proc;
  HWND h = CreateWindowEx(0, "HostProbe", "left open", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, p);
  if (!h) return 1;
  ShutdownGui();
  if (IsWindow(h)) return 2;
  if (destroyed != 1) return 3;
  if (GuiAvailable()) return 4;
  if (CreateWindowEx(0, "HostProbe", "late", WS_POPUP, 0, 0, 5, 5, nullptr, p)) return 5;
  if (PostMessage(h, WM_USER, 0, 0)) return 6;
  return 0;
}
