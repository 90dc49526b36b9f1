// The splash screen on screen (its presented frames) and the tray icon's message handling.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <string>
#include <vector>

#include "panels/tzmsplashscreen.h"
#include "panels/tzmtrayicon.h"
#include "panels/tzmlayeredapplication.h"
#include "panels_test_support.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/win_window.h"

using namespace platform;

TEST(SplashScreen, FadesInFittedToItsImageAndShowsItsPixels) {
  FastFades fast;
  TZMSplashScreen splash(nullptr, "PleaseWaitTest", "", "SplashScreen", nullptr, true);
  HWND h = splash.GetHandle();
  ASSERT_NE(h, nullptr);
  splash.DrawString("Please wait...", 112, 158, 3.0);
  splash.SetPosition(40, 30);
  splash.Show();
  EXPECT_TRUE(IsWindowVisible(h));
  uint8_t alpha = 0;
  const QImage frame = LayeredWindowFrame(h, &alpha);
  SaveFrame(frame, "splash");
  EXPECT_EQ(alpha, 255);
  ASSERT_EQ(frame.size(), QSize(240, 192));
  RECT r;
  ASSERT_TRUE(GetWindowRect(h, &r));
  EXPECT_EQ(r.right - r.left, 240);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(AlphaAt(frame, 0, 0), 0);        // rounded corner
  EXPECT_EQ(AlphaAt(frame, 60, 40), 255);    // body
  EXPECT_EQ(AlphaAt(frame, 239, 191), 0);    // beyond the shadow's corner
  // The text is drawn in dark grey onto the light band.
  bool dark = false;
  for (int x = 70; x < 160 && !dark; ++x)
    for (int y = 158; y < 172 && !dark; ++y) dark = qGray(frame.pixel(x, y)) < 120;
  EXPECT_TRUE(dark);
  // A paint message keeps the image (the window has its size).
  SendMessage(h, WM_PAINT, 0, 0);
  EXPECT_EQ(AlphaAt(LayeredWindowFrame(h), 60, 40), 255);
}

TEST(SplashScreen, CloseHidesAndClicksFollowTheButtons) {
  FastFades fast;
  TZMSplashScreen splash(nullptr, "AboutTest", "", "SplashScreen", nullptr, true);
  HWND h = splash.GetHandle();
  splash.Show();
  // A close request hides the splash; it can be shown again.
  EXPECT_EQ(SendMessage(h, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(splash.GetAlpha(), 255);
  splash.Show();
  EXPECT_TRUE(IsWindowVisible(h));
  SendMessage(h, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(IsWindowVisible(h));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(IsWindowVisible(h));
  uint8_t alpha = 1;
  LayeredWindowFrame(h, &alpha);
  EXPECT_EQ(alpha, 0);  // the last presented step of the fade-out
  // Registered with the application, the shared procedure keeps the same answers.
  TZMLayeredApplication app;
  app.AddWindow(&splash);
  splash.Show();
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  app.RemoveWindow(&splash);
}

TEST(SplashScreen, MissingImageGivesAWindowThatDrawsNothing) {
  FastFades fast;
  ScriptedDialogs dialogs;
  TZMSplashScreen splash(nullptr, "NoImage", "", "NoSuchSplash", nullptr, true);
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(splash.GetBackBuffer(), nullptr);
  splash.DrawString("text", 1, 1, 2.5);
  splash.Show();
  EXPECT_TRUE(LayeredWindowFrame(splash.GetHandle()).isNull());
}

namespace {
struct TrayTarget {
  TrayTarget() {
    WindowProcedure procedure;
    procedure.handler = [this](HWND hwnd, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (tray) tray->HandleMessage(hwnd, m, w, l);
      return DefWindowProc(hwnd, m, w, l);
    };
    window = CreateWindowEx(0, "TrayTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, procedure);
  }
  ~TrayTarget() { DestroyWindow(window); }
  HWND window = nullptr;
  TZMTrayIcon* tray = nullptr;
};
}  // namespace

TEST(TrayIcon, CallbackMessagesReachTheHandlers) {
  TrayTarget target;
  TZMTrayIcon tray(target.window);
  target.tray = &tray;
  // Without a notification area (offscreen) the icon says so instead of blocking on an error box.
  EXPECT_EQ(tray.IsAdded(), QSystemTrayIcon::isSystemTrayAvailable());
  std::vector<std::string> calls;
  auto record = [&calls](const char* what) {
    return [&calls, what](unsigned id, unsigned message) {
      calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(message));
    };
  };
  tray.SetOnRightUp(record("right"));
  tray.SetOnDblClick(record("double"));
  tray.SetOnBalloonClick(record("balloon"), true);
  const unsigned id = tray.GetIconId();
  EXPECT_LT(id, 1000u);
  EXPECT_EQ(TZMTrayIcon(target.window).GetIconId(), id);  // every icon takes the same id

  const std::string ids = std::to_string(id);
  SendMessage(target.window, 8001, id, WM_RBUTTONUP);
  SendMessage(target.window, 8001, id + 1, WM_RBUTTONUP);  // another icon
  SendMessage(target.window, 8000, id, WM_RBUTTONUP);      // another message
  SendMessage(target.window, 8001, id, WM_LBUTTONDBLCLK);
  SendMessage(target.window, 8001, id, WM_LBUTTONUP);  // no handler can be set: nothing
  EXPECT_EQ(calls, (std::vector<std::string>{"right " + ids + " 517", "double " + ids + " 515"}));

  // A one-shot balloon handler runs once.
  calls.clear();
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONUSERCLICK);
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONUSERCLICK);
  EXPECT_EQ(calls, (std::vector<std::string>{"balloon " + ids + " 1029"}));
  // A time-out takes down a one-shot handler; a lasting one stays.
  calls.clear();
  tray.SetOnBalloonClick(record("balloon"), true);
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONTIMEOUT);
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONUSERCLICK);
  tray.SetOnBalloonClick(record("lasting"), false);
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONTIMEOUT);
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONUSERCLICK);
  SendMessage(target.window, 8001, id, TZMTrayIcon::NIN_BALLOONUSERCLICK);
  EXPECT_EQ(calls, (std::vector<std::string>{"lasting " + ids + " 1029", "lasting " + ids + " 1029"}));
  target.tray = nullptr;
}

TEST(TrayIcon, TextsAreCutToTheirFieldsOnCharacterBoundaries) {
  TrayTarget target;
  TZMTrayIcon tray(target.window);
  tray.ShowBalloon("Title", "Bakeout finished");
  EXPECT_EQ(tray.GetBalloonTitle(), "Title");
  tray.SetTip("KTH9 zone 1");
  EXPECT_EQ(tray.GetTip(), "KTH9 zone 1");
  EXPECT_EQ(tray.GetBalloonText(), "");  // a tip takes the balloon down
  EXPECT_EQ(tray.GetBalloonTitle(), "");

  struct Case {
    std::string text;
    size_t field;
    std::string expected;
  };
  const Case cases[] = {
      {"short", 128, "short"},
      {std::string(127, 'a'), 128, std::string(127, 'a')},
      {std::string(128, 'a'), 128, std::string(127, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TZMTrayIcon::FitField(c.text, c.field), c.expected);
  }
  // "°" is two bytes: at the 63-byte limit it would be split, so it is left out.
  EXPECT_EQ(TZMTrayIcon::FitField(std::string(62, 'a') + "°C", 64), std::string(62, 'a'));
  EXPECT_EQ(TZMTrayIcon::FitField(std::string(61, 'a') + "°C", 64), std::string(61, 'a') + "°");
  EXPECT_EQ(TZMTrayIcon::FitField(std::string(300, 'b'), 256).size(), 255u);
  tray.ShowBalloon(std::string(100, 't').c_str(), std::string(300, 'm').c_str());
  EXPECT_EQ(tray.GetBalloonTitle().size(), 63u);
  EXPECT_EQ(tray.GetBalloonText().size(), 255u);
}
