/*
 * Puts an icon in the notification area through Qt and translates its signals into Win32-style
 * messages for the owning window. The Qt objects are created, changed and deleted on the GUI
 * thread, and each such call waits for its result. Signals are not handled on the spot: they are
 * posted to the window, whose message handling must pass them to HandleMessage for the handlers to
 * run. Texts are stored even when no icon could be added, so the getters still return them.
 */
#include "panels/tzmtrayicon.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <random>

#include "platform/gui_thread.h"
#include "platform/win_messages.h"
#include "platform/win_window.h"

using namespace platform;

namespace {
// How long a balloon stays before it times out.
constexpr int kBalloonMs = 10000;

// Every icon takes the same id: the first value of a generator seeded with 1000, modulo 1000.
unsigned FirstIconId() {
  // The first value is 48271 * 1000 = 48271000, and modulo 1000 that is 0, so 0 is a valid icon id
  // here and does not mean "none".
  std::minstd_rand generator(1000);
  return static_cast<unsigned>(generator() % 1000);
}

}  // namespace

void TZMTrayIcon::Log(const char* text) const {
  if (withoutTray_ == WithoutTray::Log) std::fprintf(stderr, "%s\n", text);
}

AnsiString TZMTrayIcon::FitField(const AnsiString& text, size_t fieldSize) {
  if (fieldSize == 0) return AnsiString();
  if (text.size() < fieldSize) return text;
  // Starts at the first byte that no longer fits and backs up while that byte continues a
  // character. With a field of 4, "ab" plus a two-byte character is cut from 3 to 2, leaving "ab".
  size_t cut = fieldSize - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

TZMTrayIcon::TZMTrayIcon(HWND window, WithoutTray withoutTray)
    : iconId_(FirstIconId()), window_(window), withoutTray_(withoutTray) {
  // Waiting makes it valid to capture this and to read added_ right after the call.
  RunOnGuiAndWait([this] {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = new QSystemTrayIcon();
    icon_->setIcon(QApplication::windowIcon().isNull() ? QIcon(QPixmap(16, 16)) : QApplication::windowIcon());
    // As a child of the icon, the timer is deleted with it.
    balloonTimer_ = new QTimer(icon_);
    balloonTimer_->setSingleShot(true);
    const HWND target = window_;
    const unsigned id = iconId_;
    // Captures the window and id by value, so the signal handlers never touch this object.
    auto post = [target, id](unsigned code) { PostMessage(target, kCallbackMessage, id, static_cast<LPARAM>(code)); };
    QObject::connect(icon_, &QSystemTrayIcon::activated, [post](QSystemTrayIcon::ActivationReason reason) {
      switch (reason) {
        case QSystemTrayIcon::Trigger:
          // Qt reports a click as one activation, so both the press and the release are posted.
          post(WM_LBUTTONDOWN);
          post(WM_LBUTTONUP);
          break;
        case QSystemTrayIcon::DoubleClick:
          post(WM_LBUTTONDBLCLK);
          break;
        case QSystemTrayIcon::Context:
          post(WM_RBUTTONDOWN);
          post(WM_RBUTTONUP);
          break;
        default:
          break;
      }
    });
    QTimer* timer = balloonTimer_;
    QObject::connect(icon_, &QSystemTrayIcon::messageClicked, [post, timer] {
      // Without this, a clicked balloon would also report a time-out later.
      timer->stop();
      post(NIN_BALLOONUSERCLICK);
    });
    // Qt has no signal for a balloon that closes unclicked, so the timer supplies the time-out
    // message.
    QObject::connect(balloonTimer_, &QTimer::timeout, [post] { post(NIN_BALLOONTIMEOUT); });
    icon_->show();
    added_ = true;
  });
  if (!added_) Log("Error creating TZMTrayIcon: the desktop has no notification area");
}

TZMTrayIcon::~TZMTrayIcon() {
  if (icon_ == nullptr) return;
  QSystemTrayIcon* icon = icon_;
  // Cleared before the deletion; the local copy is what the GUI thread deletes.
  icon_ = nullptr;
  if (!RunOnGuiAndWait([icon] { delete icon; })) {
    // The GUI is gone already; the icon went with it.
  }
}

bool TZMTrayIcon::Modify() {
  if (!added_) return false;
  RunOnGuiAndWait([this] {
    if (icon_ == nullptr) return;
    icon_->setToolTip(QString::fromUtf8(tip_.data(), static_cast<qsizetype>(tip_.size())));
    // With both balloon texts empty, a pending time-out is cancelled and will not be posted.
    if (info_.empty() && infoTitle_.empty()) {
      balloonTimer_->stop();
      return;
    }
  });
  return true;
}

void TZMTrayIcon::SetIcon(const char* file) {
  // The name is stored even when there is no icon to change; null becomes an empty name.
  iconFile_ = file ? file : "";
  if (!added_) {
    Log("Error changing icon: TZMTrayIcon");
    return;
  }
  const std::string path = iconFile_;
  RunOnGuiAndWait([this, path] {
    if (icon_ == nullptr) return;
    QIcon icon;
    if (path.find(".exe") != std::string::npos || path.find(".dll") != std::string::npos ||
        path.find(".Ink") != std::string::npos) {
      // A program or library: its icon is the application's own.
      icon = QApplication::windowIcon();
    } else {
      QPixmap pixmap(QString::fromStdString(path));
      // The image is fitted inside 16 by 16 with its proportions kept: 32 by 16 becomes 16 by 8.
      if (!pixmap.isNull()) icon = QIcon(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    icon_->setIcon(icon);
  });
}

void TZMTrayIcon::SetTip(const char* text) {
  tip_ = FitField(text ? text : "", kTipSize);
  // Both must be empty before Modify runs, since that is its condition for stopping the balloon
  // timer.
  info_.clear();
  infoTitle_.clear();
  if (!Modify()) Log("Error changing icon: TZMTrayIcon");
}

void TZMTrayIcon::ShowBalloon(const char* title, const char* text) {
  // The terminator takes one byte, so at most 255 bytes of text and 63 of title remain.
  info_ = FitField(text ? text : "", kInfoSize);
  infoTitle_ = FitField(title ? title : "", kInfoTitleSize);
  if (!added_) {
    Log("Error showing ballon");
    return;
  }
  RunOnGuiAndWait([this] {
    if (icon_ == nullptr) return;
    icon_->showMessage(QString::fromUtf8(infoTitle_.data(), static_cast<qsizetype>(infoTitle_.size())),
                       QString::fromUtf8(info_.data(), static_cast<qsizetype>(info_.size())),
                       QSystemTrayIcon::NoIcon, kBalloonMs);
    // Starting a running timer restarts it, so a second balloon gets its full 10 seconds.
    balloonTimer_->start(kBalloonMs);
  });
}

void TZMTrayIcon::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  // Other messages and other ids are ignored, so the window may pass everything it receives.
  if (message != kCallbackMessage || wParam != iconId_) return;
  const auto code = static_cast<unsigned>(lParam);
  switch (code) {
    case WM_LBUTTONDOWN: onLeftDown_(iconId_, code); break;
    case WM_LBUTTONUP: onLeftUp_(iconId_, code); break;
    case WM_LBUTTONDBLCLK: onDblClick_(iconId_, code); break;
    case WM_RBUTTONDOWN: onRightDown_(iconId_, code); break;
    case WM_RBUTTONUP: onRightUp_(iconId_, code); break;
    case NIN_BALLOONTIMEOUT:
      // A one-shot handler is dropped on time-out without being called.
      if (balloonOneShot_) onBalloonClick_ = &Nothing;
      break;
    case NIN_BALLOONUSERCLICK: {
      // A copy, so a handler may set a new handler while it runs.
      Handler handler = onBalloonClick_;
      // Reset before the call, so a handler set from inside the running one is not overwritten.
      if (balloonOneShot_) onBalloonClick_ = &Nothing;
      handler(iconId_, code);
      break;
    }
    default:
      break;
  }
}

// An empty std::function throws when called and HandleMessage does not test for one, so null
// becomes Nothing.
void TZMTrayIcon::SetOnRightUp(Handler handler) { onRightUp_ = handler ? std::move(handler) : Handler(&Nothing); }
void TZMTrayIcon::SetOnDblClick(Handler handler) {
  onDblClick_ = handler ? std::move(handler) : Handler(&Nothing);
}
void TZMTrayIcon::SetOnBalloonClick(Handler handler, bool oneShot) {
  // The flag belongs to the handler set with it; a later call replaces both.
  balloonOneShot_ = oneShot;
  onBalloonClick_ = handler ? std::move(handler) : Handler(&Nothing);
}
