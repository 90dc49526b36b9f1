#pragma once
// Window handles, window procedures and messages over Qt widgets. Handles are plain numbers of this
// library, valid in every module and never reused; every call on a destroyed handle does nothing.
// Window work runs on the GUI thread: calls from other threads are carried over (waiting for the
// ones that answer, posting invalidation).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/api.h"
#include "platform/win_messages.h"
#include "platform/win_types.h"

class QImage;
class QPainter;
class QWidget;

namespace platform {

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

using LONG_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WindowHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// A window's procedure: a handler when set, else the C function, else DefWindowProc.
struct WindowProcedure {
  WNDPROC proc = nullptr;
  WindowHandler handler;
};

// Creates a window on the GUI thread (starting one if needed). WS_CHILD makes a child of parent's
// widget; WS_POPUP a frameless top-level window (owned by parent when given); WS_EX_LAYERED a
// translucent window that shows what UpdateLayeredWindow presents. WM_CREATE goes to procedure.
// Created hidden unless WS_VISIBLE. Null when no GUI thread can be had.
PLATFORM_API HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title,
                                 uint32_t style, int x, int y, int width, int height, HWND parent,
                                 WindowProcedure procedure = {});
// Gives an existing widget a handle (forms). The widget stays its owner's: DestroyWindow never
// deletes it, and the handle is destroyed when the widget is.
PLATFORM_API HWND AttachWindow(QWidget* widget, WindowProcedure procedure);
// WM_DESTROY to the window (and first to its child windows), then the handle is gone, its timers
// killed, its posted messages dropped and its widget deleted (when it is ours).
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
// The widget behind a handle (GUI thread only), or null.
PLATFORM_API QWidget* WindowWidget(HWND hwnd);
// The handle of a widget made or attached here, or null.
PLATFORM_API HWND WindowFromWidget(const QWidget* widget);

PLATFORM_API WindowProcedure GetWindowProcedure(HWND hwnd);
// Returns the previous procedure.
PLATFORM_API WindowProcedure SetWindowProcedure(HWND hwnd, WindowProcedure procedure);
// GWLP_WNDPROC (a WNDPROC; setting it clears a handler) and GWLP_USERDATA; returns the previous value.
PLATFORM_API LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
PLATFORM_API LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Calls a window procedure value as read with GetWindowLongPtr / GetWindowProcedure.
PLATFORM_API LRESULT CallWindowProc(const WindowProcedure& procedure, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// WM_CLOSE destroys the window; WM_PAINT validates it; everything else answers 0.
PLATFORM_API LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Queues the message for the window's procedure on the GUI thread. False for a dead handle.
PLATFORM_API BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Runs the window's procedure on the GUI thread and returns its answer; another thread waits
// for it. 0 for a dead handle.
PLATFORM_API LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Drops the posted, not yet delivered messages msg of hwnd; returns how many were dropped.
PLATFORM_API int PurgePostedMessages(HWND hwnd, UINT msg);
// Number of posted messages msg of hwnd still waiting (0 for msg 0 counts all of hwnd's).
PLATFORM_API int CountPostedMessages(HWND hwnd, UINT msg);

// WM_TIMER (WPARAM the id) every elapse milliseconds; setting an existing (hwnd, id) restarts it.
// Returns id, or 0 for a dead handle or id 0.
PLATFORM_API uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapseMs);
PLATFORM_API BOOL KillTimer(HWND hwnd, uintptr_t id);

PLATFORM_API HWND SetCapture(HWND hwnd);  // returns the previous capture window
PLATFORM_API BOOL ReleaseCapture();
PLATFORM_API HWND GetCapture();
// One WM_MOUSELEAVE after the mouse leaves (TME_LEAVE); WM_MOUSEHOVER is not generated.
PLATFORM_API BOOL TrackMouseEvent(HWND hwnd, uint32_t flags);

// Any thread: marks the window for repaint (WM_PAINT follows when it is visible).
PLATFORM_API BOOL InvalidateRect(HWND hwnd, bool erase = true);
// Paints what is pending now (GUI thread; posted from elsewhere).
PLATFORM_API BOOL UpdateWindow(HWND hwnd);
PLATFORM_API BOOL RedrawWindow(HWND hwnd, UINT flags);
// True while the window has been invalidated and not yet validated.
PLATFORM_API bool IsWindowInvalid(HWND hwnd);
// Inside WM_PAINT of a window painted by Qt: a painter on the window (else null). EndPaint validates.
PLATFORM_API QPainter* BeginPaint(HWND hwnd);
PLATFORM_API BOOL EndPaint(HWND hwnd);
PLATFORM_API BOOL ValidateRect(HWND hwnd);

// Shows the picture (premultiplied ARGB) at the position with a constant alpha on top of the
// per-pixel alpha; the window takes the picture's size. The last frame stays readable.
PLATFORM_API BOOL UpdateLayeredWindow(HWND hwnd, const QImage& image, POINT position, uint8_t alpha);
PLATFORM_API QImage LayeredWindowFrame(HWND hwnd, uint8_t* alpha = nullptr);

PLATFORM_API BOOL ShowWindow(HWND hwnd, int command);  // returns whether it was visible before
PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
PLATFORM_API BOOL GetWindowRect(HWND hwnd, RECT* rect);
PLATFORM_API HWND SetParent(HWND hwnd, HWND newParent);  // returns the previous parent
PLATFORM_API HWND GetParent(HWND hwnd);
PLATFORM_API BOOL SetWindowText(HWND hwnd, const std::string& text);
PLATFORM_API std::string GetWindowText(HWND hwnd);
PLATFORM_API std::string GetClassName(HWND hwnd);
PLATFORM_API uint32_t GetWindowStyle(HWND hwnd);
PLATFORM_API uint32_t GetWindowExStyle(HWND hwnd);

}  // namespace platform
