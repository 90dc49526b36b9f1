/*
 * Keeps the module's list of windows and runs the messages of the shared procedure through it.
 * AddWindow lists a window and points it and its direct children at WindowProc, which asks the
 * listed windows in turn until one settles the message. A wrapper around the save dialog completes
 * the path the user chose.
 */
#include "panels/tzmlayeredapplication.h"

#include <string>

#include "platform/dialog_service.h"

using namespace platform;

Zelmar::List<TZMLayeredWindow*>* TZMLayeredApplication::WindowList() {
  // One list per module (this library is linked into each module), alive as long as the module.
  static Zelmar::List<TZMLayeredWindow*> list;
  return &list;
}

void TZMLayeredApplication::AddWindow(TZMLayeredWindow* window) {
  if (window == nullptr) return;
  WindowList()->PushBack(window);
  HWND handle = window->GetHandle();
  if (handle == nullptr) return;
  SetWindowLongPtr(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TZMLayeredApplication::WindowProc));
  Zelmar::List<TZMLayeredWindow*>* children = window->GetChildList();
  auto it = *children->Begin();
  // Begin stands one step before the first entry, so the iterator moves once before the first
  // read.
  ++it;
  while (it != *children->End()) {
    TZMLayeredWindow* child = *it;
    ++it;
    if (child != nullptr && child->GetHandle() != nullptr)
      SetWindowLongPtr(child->GetHandle(), GWLP_WNDPROC,
                       reinterpret_cast<LONG_PTR>(&TZMLayeredApplication::WindowProc));
  }
}

void TZMLayeredApplication::RemoveWindow(TZMLayeredWindow* window) {
  if (window == nullptr) return;
  Zelmar::List<TZMLayeredWindow*>* list = WindowList();
  list->Erase(list->Find(window));
}

void TZMLayeredApplication::ForgetWindow(TZMLayeredWindow* window) {
  Zelmar::List<TZMLayeredWindow*>* list = WindowList();
  while (auto* node = list->Find(window)) list->Erase(node);
}

LRESULT TZMLayeredApplication::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Zelmar::List<TZMLayeredWindow*>* list = WindowList();
  auto it = *list->Begin();
  ++it;
  while (it != *list->End()) {
    TZMLayeredWindow* window = *it;
    // The iterator moves on before the window is called, so a handler may take its own entry off
    // the list.
    ++it;
    if (window == nullptr) continue;
    const int answer = window->WindowProc(hwnd, message, wParam, lParam);
    if (answer == 0) return DefWindowProc(hwnd, message, wParam, lParam);
    if (answer != 1) return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

AnsiString TZMLayeredApplication::SaveFileDialog(const char* title, const char* filter, int,
                                                 const char* defaultExtension, const char* initialName) {
  // The name field holds 255 bytes; a longer initial name is cut there, never inside a character.
  std::string initial = initialName ? initialName : "";
  if (initial.size() > 255) {
    // If a two-byte character fills bytes 254 and 255, byte 255 is a continuation byte; the cut
    // moves back to 254 and the whole character is dropped.
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(initial[cut]) & 0xC0) == 0x80) --cut;
    initial.resize(cut);
  }
  std::optional<std::string> chosen =
      platform::SaveFileDialog(title ? title : "", filter ? filter : "", initial);
  if (!chosen || chosen->empty()) return AnsiString();
  std::string path = *chosen;
  // As the system dialog does: a name typed without an extension gets the default one.
  const std::string ext = defaultExtension ? defaultExtension : "";
  // Only the last path component is searched for a point: "/data.v1/log" with the extension "txt"
  // becomes "/data.v1/log.txt".
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && !base.empty() && base.find('.') == std::string::npos) path += "." + ext;
  return path;
}
