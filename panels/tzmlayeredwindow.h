#pragma once
// The base of every skinned window: one system window whose whole picture is a 32-bit
// premultiplied back buffer, shown with per-pixel alpha (layered) or painted on the window.
// Its messages become virtual hooks; child layered windows share its window procedure.
// GUI thread only, except Invalidate, which any thread may call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QImage>

#include "framework/tzmabstractinifile.h"
#include "framework/zelmar_list.h"
#include "platform/win_types.h"
#include "platform/win_window.h"

using HMODULE = HINSTANCE;

class TZMLayeredWindow {
 public:
  TZMLayeredWindow(HINSTANCE instance, const char* name, const char* iconFile, HWND parent, bool layered);
  TZMLayeredWindow(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner,
                   bool layered);
  // No parent and no owner: a top-level window (spares callers a cast of nullptr).
  TZMLayeredWindow(HINSTANCE instance, const char* name, const char* iconFile, std::nullptr_t, bool layered)
      : TZMLayeredWindow(instance, name, iconFile, static_cast<HWND>(nullptr), layered) {}
  TZMLayeredWindow(const TZMLayeredWindow&) = delete;
  TZMLayeredWindow& operator=(const TZMLayeredWindow&) = delete;

  // ---- virtual operations, in this order for every module ----
  virtual void Paint();
  virtual ~TZMLayeredWindow();
  virtual void Show();
  virtual void Hide();
  virtual void SetName(AnsiString name);
  // 0: handled, default processing follows; 1: not this window's message; other: handled, no
  // default processing.
  virtual int WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  virtual void MouseUp(int button, int shift, int x, int y);
  virtual void MouseDown(int button, int shift, int x, int y);
  virtual void DblClick(int button, int shift, int x, int y);
  virtual void MouseMove(int button, int shift, int x, int y);
  virtual void MouseLeave();
  virtual int CloseQuery();
  virtual void KeyPress(char key);
  virtual void KeyDown(char virtualKey);
  virtual void Timer(int timerId);
  virtual void LoadParameters(AnsiString section, TZMAbstractIniFile* ini);
  virtual void SaveParameters(AnsiString section, TZMAbstractIniFile* ini);

  HWND GetHandle() const { return handle_; }
  AnsiString GetName() const {
    std::lock_guard hold(nameLock_);
    return name_;
  }
  AnsiString GetDescription() const { return description_; }
  void SetDescription(AnsiString text) { description_ = std::move(text); }
  bool IsLayered() const { return layered_; }
  void SetPosition(int x, int y);
  platform::POINT GetPosition() const { return position_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  void SetWidth(int width);
  void SetHeight(int height);
  uint8_t GetAlpha() const { return alpha_; }
  void SetAlpha(uint8_t alpha) { alpha_ = alpha; }
  void FitToImage();
  void ResizeBuffer();
  // Marks the window for repainting; from another thread the request is posted to the GUI thread.
  void Invalidate();
  // Paints pending changes now (RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_UPDATENOW); posted from
  // another thread.
  void RedrawNow();
  void StartTimer(int milliseconds);
  void StopTimer();
  void SetParent(HWND parent);
  void SetOwnerWindow(TZMLayeredWindow* owner);
  TZMLayeredWindow* GetOwnerWindow() const { return owner_; }
  Zelmar::List<TZMLayeredWindow*>* GetChildList() { return &children_; }
  // The picture derived classes draw into (null until there is one).
  QImage* GetBackBuffer() { return backBuffer_.get(); }

 protected:
  // Takes ownership of a new back buffer (converted to premultiplied ARGB); null removes it.
  void SetBackBuffer(QImage* image);
  // A window procedure that serves this window alone with the shared procedure's rules, for
  // windows that must answer their own messages before they join an owner or the application.
  void ServeOwnMessages();

 private:
  void Create(HINSTANCE instance, const char* name, const char* iconFile, uint32_t exStyle, uint32_t style,
              HWND parent);
  bool WindowVisible() const;

  HWND handle_ = nullptr;
  HWND parent_ = nullptr;
  std::unique_ptr<QImage> backBuffer_;
  AnsiString name_;
  mutable std::mutex nameLock_;  // status lines name the window from the device thread
  AnsiString description_;
  bool layered_ = false;
  platform::POINT position_{0, 0};
  int width_ = 100;
  int height_ = 100;
  uint8_t alpha_ = 255;
  TZMLayeredWindow* owner_ = nullptr;
  Zelmar::List<TZMLayeredWindow*> children_;
};

// Loads a PNG skin by name from the module's embedded skins (caller owns it; null when missing,
// after telling the user). The module argument is accepted for the callers' sake: every module
// looks in its own skins, the prefixes registered with AddSkinResourcePrefix first.
QImage* LoadImageFromResource(const char* resourceName, const char* caption, HMODULE module = nullptr);
// Adds a Qt resource folder (for example ":/kth9/skins") searched before the library's own skins.
void AddSkinResourcePrefix(const AnsiString& prefix);
