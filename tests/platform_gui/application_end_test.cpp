// The program's own application ends: our windows go with it and nothing starts a new one.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/gui_thread.h"
#include "platform/win_window.h"

using namespace platform;

TEST(ApplicationEnd, WindowsGoWithTheProgramsApplication) {
  HWND h = nullptr;
  int destroyed = 0;
  {
    int argc = 1;
    char arg0[] = "application_end";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    WindowProcedure p;
    p.handler = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_DESTROY) ++destroyed;
      return DefWindowProc(w, m, wp, lp);
    };
    h = CreateWindowEx(0, "Left", "left open", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, p);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_TRUE(IsGuiThread());
    SetTimer(h, 1, 10);
    PostMessage(h, WM_USER, 0, 0);
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(GuiAvailable());
  // Late calls (static destructors at exit) find nothing and start no GUI thread of their own.
  EXPECT_EQ(CreateWindowEx(0, "Late", "", WS_POPUP, 0, 0, 5, 5, nullptr), nullptr);
  EXPECT_FALSE(RunOnGui([] {}));
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(h));
}
