#pragma once
// Joins the layered windows of this module into one message flow: a module-wide list of
// registered top-level layered windows and the shared window procedure they and their
// children use. Objects of this class hold no state; every operation works on the list.
#include "panels/tzmlayeredwindow.h"
#include "platform/win_types.h"

class TZMLayeredApplication {
 public:
  // Appends the window (twice when registered twice) and gives it and its current children the
  // shared procedure.
  void AddWindow(TZMLayeredWindow* window);
  // Removes the first entry of the window; its procedure is left as it is.
  void RemoveWindow(TZMLayeredWindow* window);
  // Offers the message to every registered window in order: 0 -> default processing at once,
  // 1 -> next window, any other answer -> 0 without default processing.
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The full path the user chose, or empty when cancelled. filter in the form "Text|*.txt|All|*".
  AnsiString SaveFileDialog(const char* title, const char* filter, int filterIndex, const char* defaultExtension,
                            const char* initialName);

  // This module's list (for the windows' own clean-up and for tests).
  static Zelmar::List<TZMLayeredWindow*>* WindowList();
  // Drops every entry of the window (used when a window object is deleted while registered).
  static void ForgetWindow(TZMLayeredWindow* window);
};
