#pragma once
// One icon in the desktop's notification area for a window: tip text, balloon messages, and the
// icon's mouse events posted to the window as message 8001 (WPARAM the icon id, LPARAM the Win32
// mouse message), which HandleMessage turns into handler calls. Where the desktop has no
// notification area the icon is not added and IsAdded() says so, so the caller can offer its menu
// another way; the icon logs that (and every later change that cannot be shown) unless the caller
// says it tells the user itself.
#include <cstdint>
#include <functional>

#include "platform/win_types.h"

class QSystemTrayIcon;
class QTimer;

class TZMTrayIcon {
 public:
  // Called with (icon id, mouse message).
  using Handler = std::function<void(unsigned, unsigned)>;

  static constexpr UINT kCallbackMessage = 8001;
  static constexpr unsigned NIN_BALLOONTIMEOUT = 0x404;
  static constexpr unsigned NIN_BALLOONUSERCLICK = 0x405;
  // Field sizes of the notify record, terminator included.
  static constexpr size_t kTipSize = 128;
  static constexpr size_t kInfoSize = 256;
  static constexpr size_t kInfoTitleSize = 64;

  enum class WithoutTray { Log, CallerTells };

  explicit TZMTrayIcon(HWND window, WithoutTray withoutTray = WithoutTray::Log);
  ~TZMTrayIcon();
  TZMTrayIcon(const TZMTrayIcon&) = delete;
  TZMTrayIcon& operator=(const TZMTrayIcon&) = delete;

  void SetIcon(const char* file);
  // Sets the tip and takes down the balloon.
  void SetTip(const char* text);
  void ShowBalloon(const char* title, const char* text);
  void HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void SetOnRightUp(Handler handler);
  void SetOnDblClick(Handler handler);
  void SetOnBalloonClick(Handler handler, bool oneShot);

  unsigned GetIconId() const { return iconId_; }
  HWND GetWindow() const { return window_; }
  bool IsAdded() const { return added_; }
  AnsiString GetTip() const { return tip_; }
  AnsiString GetBalloonText() const { return info_; }
  AnsiString GetBalloonTitle() const { return infoTitle_; }

  // The text cut to fit a field of fieldSize bytes with its terminator, never inside a UTF-8 character.
  static AnsiString FitField(const AnsiString& text, size_t fieldSize);

 private:
  static void Nothing(unsigned, unsigned) {}
  // A failure the user is told of on standard error, unless the caller tells them itself.
  void Log(const char* text) const;
  // Hands the current texts and icon to the notification area; false when there is none.
  bool Modify();

  unsigned iconId_;
  HWND window_;
  WithoutTray withoutTray_;
  bool added_ = false;
  bool balloonOneShot_ = false;
  AnsiString tip_;
  AnsiString info_;
  AnsiString infoTitle_;
  AnsiString iconFile_;
  Handler onLeftDown_ = &Nothing;
  Handler onRightDown_ = &Nothing;
  Handler onLeftUp_ = &Nothing;
  Handler onRightUp_ = &Nothing;
  Handler onDblClick_ = &Nothing;
  Handler onBalloonClick_ = &Nothing;
  QSystemTrayIcon* icon_ = nullptr;  // lives on the GUI thread
  QTimer* balloonTimer_ = nullptr;    // child of icon_
};
