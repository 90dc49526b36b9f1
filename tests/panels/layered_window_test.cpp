// Answers of a layered window's procedure and of the shared procedure, driven by messages.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QWidget>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "framework/tzminifile.h"
#include "panels/tzmlayeredapplication.h"
#include "panels/tzmlayeredwindow.h"
#include "platform/dialog_service.h"
#include "platform/win_window.h"

using namespace platform;

namespace {

// Stands in for a panel in these tests: each mouse, key, timer and close hook appends one line of
// text to calls, so a test can compare the hook and its decoded arguments with an expected string.
// The hooks do not call the base class, so what is recorded is only how the procedure translated
// the message.
class ProbeWindow : public TZMLayeredWindow {
 public:
  ProbeWindow(const char* name, bool layered) : TZMLayeredWindow(nullptr, name, "", static_cast<HWND>(nullptr), layered) {}
  ProbeWindow(const char* name, TZMLayeredWindow* owner) : TZMLayeredWindow(nullptr, name, "", owner, true) {}

  int WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counted before the base class handles it, so asked tells how often the window was offered
    // WM_USER, whatever the answer was.
    if (message == WM_USER) ++asked;
    return TZMLayeredWindow::WindowProc(hwnd, message, wParam, lParam);
  }
  void MouseUp(int b, int s, int x, int y) override { Log("MouseUp", b, s, x, y); }
  void MouseDown(int b, int s, int x, int y) override { Log("MouseDown", b, s, x, y); }
  void DblClick(int b, int s, int x, int y) override { Log("DblClick", b, s, x, y); }
  void MouseMove(int b, int s, int x, int y) override { Log("MouseMove", b, s, x, y); }
  void MouseLeave() override { calls.push_back("MouseLeave"); }
  int CloseQuery() override {
    calls.push_back("CloseQuery");
    return closeAnswer;
  }
  // Through uint8_t a character code of 128 or more is logged as a positive number even where char
  // is signed.
  void KeyPress(char key) override { calls.push_back("KeyPress " + std::to_string(static_cast<uint8_t>(key))); }
  void KeyDown(char key) override { calls.push_back("KeyDown " + std::to_string(static_cast<uint8_t>(key))); }
  void Timer(int id) override { calls.push_back("Timer " + std::to_string(id)); }

  // An empty log gives "", which the case tables use for a message that calls no hook.
  std::string Last() const { return calls.empty() ? std::string() : calls.back(); }

  std::vector<std::string> calls;
  // 1 lets a close go on to the default handling; tests set -1 to refuse it.
  int closeAnswer = 1;
  int asked = 0;

 private:
  void Log(const char* what, int b, int s, int x, int y) {
    calls.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) +
                    " " + std::to_string(y));
  }
};

// Largest alpha of the image: 0 means that every pixel is fully transparent.
int AlphaOf(const QImage& image) {
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
  return most;
}

}  // namespace

// Calls WindowProc directly instead of sending messages, so the window's own answer is seen before
// the shared procedure or the default handling can change it.
TEST(LayeredWindowProc, AnswersAndHooksForItsOwnMessages) {
  ProbeWindow w("ProbeAnswers", true);
  HWND h = w.GetHandle();
  ASSERT_NE(h, nullptr);
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int answer;
    const char* call;  // the hook call it makes, "" for none
  };
  // The logged numbers are button, shift state, x and y. Buttons are 1 left, 2 middle, 4 right and
  // 0 none; the shift state adds 1 for Shift and 4 for Control, so both give 5. A move with
  // several buttons held reports a single one, left before right and middle before right.
  const Case cases[] = {
      {WM_KEYDOWN, VK_DELETE, 0, 0, "KeyDown 46"},
      {WM_CHAR, '7', 0, 0, "KeyPress 55"},
      {WM_TIMER, 1, 0, 0, "Timer 1"},
      {WM_LBUTTONDBLCLK, MK_SHIFT, MAKELPARAM(3, 4), 0, "DblClick 1 1 3 4"},
      {WM_RBUTTONDOWN, MK_CONTROL, MAKELPARAM(5, 6), 0, "MouseDown 4 4 5 6"},
      {WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, MAKELPARAM(5, 6), 0, "MouseUp 4 5 5 6"},
      {WM_MBUTTONDOWN, 0, MAKELPARAM(1, 2), 0, "MouseDown 2 0 1 2"},
      {WM_MBUTTONDBLCLK, 0, MAKELPARAM(1, 2), 0, "DblClick 2 0 1 2"},
      {WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(8, 9), 0, "MouseMove 4 0 8 9"},
      {WM_MOUSEMOVE, MK_RBUTTON | MK_MBUTTON, MAKELPARAM(8, 9), 0, "MouseMove 2 0 8 9"},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(8, 9), 0, "MouseMove 1 0 8 9"},
      {WM_MOUSEMOVE, 0, MAKELPARAM(8, 9), 0, "MouseMove 0 0 8 9"},
      {WM_MOUSELEAVE, 0, 0, 0, "MouseLeave"},
      {WM_MOVE, 0, 0, 0, ""},
      {WM_MOUSEACTIVATE, 0, 0, 0, ""},
      {WM_MOUSEHOVER, 0, 0, 0, ""},
      {WM_PAINT, 0, 0, 0, ""},
      {WM_SIZE, 0, 0, 1, ""},  // not its message: offered to no children, answer 1
      {WM_USER + 7, 0, 0, 1, ""},
  };
  for (const Case& c : cases) {
    // Without this a message that calls no hook would still show the previous case's entry.
    w.calls.clear();
    EXPECT_EQ(w.WindowProc(h, c.message, c.wParam, c.lParam), c.answer) << std::hex << c.message;
    EXPECT_EQ(w.Last(), c.call) << std::hex << c.message;
  }
  // Another window's message is not this window's.
  w.calls.clear();
  // The probe has no children to ask either, so a foreign handle ends in answer 1 with no hook
  // called.
  EXPECT_EQ(w.WindowProc(reinterpret_cast<HWND>(uintptr_t{0xDEAD}), WM_KEYDOWN, 'A', 0), 1);
  EXPECT_TRUE(w.calls.empty());
  // WM_CLOSE returns CloseQuery's answer unchanged.
  for (int answer : {0, 1, -1, 7}) {
    w.closeAnswer = answer;
    EXPECT_EQ(w.WindowProc(h, WM_CLOSE, 0, 0), answer);
  }
}

// The mouse position arrives as two 16-bit halves of lParam. Button messages read them unsigned,
// so -5 becomes 65536 - 5 = 65531, while moves read them signed and keep -5. A handler for a
// captured release must expect these large values left of or above the window.
TEST(LayeredWindowProc, ButtonCoordinatesAreUnsignedAndMovesSigned) {
  ProbeWindow w("ProbeCoordinates", true);
  HWND h = w.GetHandle();
  // SendMessage reaches the probe only through the shared procedure, which registration brings in.
  // A temporary is enough: the list of windows does not belong to one application object, and
  // another temporary removes the entry at the end.
  TZMLayeredApplication().AddWindow(&w);
  // A captured release left of and above the window.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(GetCapture(), h);
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(-5, -1));
  EXPECT_EQ(w.Last(), "MouseUp 1 0 65531 65535");
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, -7));
  EXPECT_EQ(w.Last(), "MouseMove 1 0 -5 -7");
  // Only the left button captures.
  SendMessage(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessage(h, WM_RBUTTONUP, 0, MAKELPARAM(-40, 3));
  EXPECT_EQ(w.Last(), "MouseUp 4 0 65496 3");
  TZMLayeredApplication().RemoveWindow(&w);
}

// A parent offers a message that is not for its own handle to its children, and the answer of the
// child that owns the handle becomes the parent's answer.
TEST(LayeredWindowProc, ChildrenAnswerForTheirWindows) {
  ProbeWindow parent("ProbeParent", true);
  ProbeWindow first("ProbeChildA", &parent);
  ProbeWindow second("ProbeChildB", &parent);
  ASSERT_EQ(parent.GetChildList()->Count(), 2);
  EXPECT_EQ(first.GetOwnerWindow(), &parent);

  // The first child is asked before the second but does not know the handle, so it logs nothing
  // and the search goes on.
  EXPECT_EQ(parent.WindowProc(second.GetHandle(), WM_CHAR, 'x', 0), 0);
  EXPECT_EQ(second.Last(), "KeyPress 120");
  EXPECT_TRUE(first.calls.empty());
  // Nobody's message: the last child's answer, 1.
  EXPECT_EQ(parent.WindowProc(reinterpret_cast<HWND>(uintptr_t{0xBEEF}), WM_CHAR, 'x', 0), 1);
  // A child that refuses to close answers for the parent, although a sibling follows it.
  first.closeAnswer = -1;
  // The second child still holds the KeyPress from above; it must start empty to show that the
  // refusal ended the walk.
  second.calls.clear();
  EXPECT_EQ(parent.WindowProc(first.GetHandle(), WM_CLOSE, 0, 0), -1);
  EXPECT_TRUE(second.calls.empty());

  // A child moved to another owner leaves the first one's list.
  ProbeWindow other("ProbeOther", true);
  // The owner link and both child lists change together: the parent goes from two children to one,
  // and the new owner gains one.
  second.SetOwnerWindow(&other);
  EXPECT_EQ(parent.GetChildList()->Count(), 1);
  EXPECT_EQ(other.GetChildList()->Count(), 1);
}

TEST(SharedWindowProc, WalksTheRegisteredWindowsInOrder) {
  ProbeWindow a("SharedA", true);
  ProbeWindow b("SharedB", true);
  // Created before b is registered, so it is AddWindow that must hand the shared procedure down to
  // existing children.
  ProbeWindow child("SharedBChild", &b);
  TZMLayeredApplication app;
  app.AddWindow(&a);
  app.AddWindow(&b);
  // The procedure reaches b's child, which b gave its own procedure before registering.
  EXPECT_EQ(GetWindowLongPtr(child.GetHandle(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&TZMLayeredApplication::WindowProc));

  SendMessage(child.GetHandle(), WM_KEYDOWN, 'K', 0);
  EXPECT_EQ(child.Last(), "KeyDown 75");
  EXPECT_TRUE(a.calls.empty());

  struct CloseCase {
    int answer;
    bool survives;
  };
  // -1 suppresses the default processing; 0 and 1 end in DefWindowProc, which destroys.
  for (CloseCase c : {CloseCase{-1, true}, CloseCase{0, false}}) {
    // Each pass makes a new target, because an answer of 0 destroys the window; its destructor
    // takes it out of b's children before the next pass.
    ProbeWindow target("SharedCloseTarget", &b);
    target.closeAnswer = c.answer;
    // Added after registration: it took b's procedure through SetOwnerWindow.
    EXPECT_EQ(SendMessage(target.GetHandle(), WM_CLOSE, 0, 0), 0);
    // SendMessage returns 0 in both cases, so only the window's survival tells a refused close
    // from an accepted one.
    EXPECT_EQ(IsWindow(target.GetHandle()) != 0, c.survives) << c.answer;
    EXPECT_EQ(target.Last(), "CloseQuery");
  }
  {
    ProbeWindow plain("SharedClosePlain", &a);  // CloseQuery answers 1: default handling
    SendMessage(plain.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(plain.GetHandle()));
  }
  // The list holds plain pointers to windows that live on this test's stack, and it is shared by
  // all application objects, so an entry left here would reach into later tests.
  app.RemoveWindow(&a);
  app.RemoveWindow(&b);
  EXPECT_EQ(TZMLayeredApplication::WindowList()->Count(), 0);
}

// The list does not filter duplicates: asked goes from 0 to 2 with two entries, to 3 with one
// left, and stays at 3 with none. Each AddWindow therefore needs its own RemoveWindow.
TEST(SharedWindowProc, DoubleRegistrationAsksTwiceAndRemovesOneEntry) {
  ProbeWindow w("SharedTwice", true);
  TZMLayeredApplication app;
  app.AddWindow(&w);
  app.AddWindow(&w);
  SendMessage(w.GetHandle(), WM_USER, 0, 0);
  EXPECT_EQ(w.asked, 2);
  app.RemoveWindow(&w);
  SendMessage(w.GetHandle(), WM_USER, 0, 0);
  EXPECT_EQ(w.asked, 3);
  app.RemoveWindow(&w);
  // No registered window: the message goes to DefWindowProc alone.
  SendMessage(w.GetHandle(), WM_USER, 0, 0);
  EXPECT_EQ(w.asked, 3);
  // The handle keeps the shared procedure after the last removal, but the probe is no longer
  // asked: CloseQuery cannot refuse, and the default handling destroys the window.
  SendMessage(w.GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w.GetHandle()));
  EXPECT_TRUE(w.calls.empty());
}

// Windows are made on the heap to choose the order of deletion: first a child before its owner,
// then an owner before its child.
TEST(SharedWindowProc, DeletedWindowsLeaveNoEntries) {
  TZMLayeredApplication app;
  auto* owner = new ProbeWindow("DeletedOwner", true);
  auto* child = new ProbeWindow("DeletedChild", owner);
  app.AddWindow(owner);
  delete child;
  EXPECT_EQ(owner->GetChildList()->Count(), 0);
  auto* orphan = new ProbeWindow("DeletedOrphan", owner);
  // Deleted while still registered and with a child attached. The destructor has to remove the
  // list entry and clear the child's owner pointer, or the shared procedure and the orphan's own
  // destructor would follow a dead pointer.
  delete owner;
  EXPECT_EQ(TZMLayeredApplication::WindowList()->Count(), 0);
  EXPECT_EQ(orphan->GetOwnerWindow(), nullptr);
  delete orphan;
}

TEST(LayeredWindow, SizeAndPositionOfAHiddenWindowWaitForShow) {
  ProbeWindow w("ProbeSizes", true);
  w.SetWidth(120);
  w.SetHeight(40);
  w.SetPosition(30, 50);
  EXPECT_FALSE(IsWindowVisible(w.GetHandle()));
  RECT r;
  ASSERT_TRUE(GetWindowRect(w.GetHandle(), &r));
  // Still the width the window was created with; the 120 is only remembered until Show applies it.
  EXPECT_EQ(r.right - r.left, 100);
  // The next paint replaces the back buffer with a blank one of the new size.
  w.WindowProc(w.GetHandle(), WM_PAINT, 0, 0);
  ASSERT_NE(w.GetBackBuffer(), nullptr);
  EXPECT_EQ(w.GetBackBuffer()->size(), QSize(120, 40));
  // The probe draws nothing, so the new buffer must still be blank.
  EXPECT_EQ(AlphaOf(*w.GetBackBuffer()), 0);
  w.Show();
  ASSERT_TRUE(GetWindowRect(w.GetHandle(), &r));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 120);
  w.Hide();
  EXPECT_FALSE(IsWindowVisible(w.GetHandle()));
}

TEST(LayeredWindow, ParametersKeepCurrentValuesForMissingKeys) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/panel.ini").toStdString();
  {
    ProbeWindow w("ProbeParams", true);
    w.SetPosition(11, 22);
    w.SetDescription("Zone 1 ° heater");
    TZMIniFile ini(path);
    w.SaveParameters("PanelForm", &ini);
  }
  ProbeWindow w("ProbeParams", true);
  // Differs from the saved 11 and 22, so a kept value cannot be mistaken for a loaded one.
  w.SetPosition(5, 6);
  TZMIniFile ini(path);
  // The section does not exist, so each value falls back to what the window holds now, not to a
  // fixed default.
  w.LoadParameters("Missing", &ini);
  EXPECT_EQ(w.GetPosition().x, 5);
  EXPECT_EQ(w.GetDescription(), "");
  w.LoadParameters("PanelForm", &ini);
  EXPECT_EQ(w.GetPosition().x, 11);
  EXPECT_EQ(w.GetPosition().y, 22);
  EXPECT_EQ(w.GetDescription(), "Zone 1 ° heater");
  w.LoadParameters("PanelForm", nullptr);  // ignored
}

TEST(LoadImageFromResource, FindsTheSkinsByNameAndReportsMissingOnes) {
  struct Skin {
    const char* name;
    int width, height;
  };
  for (Skin s : {Skin{"EditBackground", 172, 74}, Skin{"TimeEditBackground", 172, 74}, Skin{"EditUpDown", 9, 26},
                 Skin{"EditApplyCancel", 28, 10}, Skin{"EditMouseOver", 18, 16}, Skin{"SplashScreen", 240, 192}}) {
    // The caller owns the returned image, hence the unique_ptr.
    std::unique_ptr<QImage> image(LoadImageFromResource(s.name, "caption"));
    ASSERT_NE(image, nullptr) << s.name;
    EXPECT_EQ(image->size(), QSize(s.width, s.height)) << s.name;
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
  }
  // Must exist before the failing loads, so that their message boxes are recorded here instead of
  // waiting for a user.
  ScriptedDialogs dialogs;
  EXPECT_EQ(LoadImageFromResource("NoSuchSkin", "Panel"), nullptr);
  // EditUpDown alone is found above; with a path in front it is refused, so a name cannot lead out
  // of the resources.
  EXPECT_EQ(LoadImageFromResource("../skins/EditUpDown", "Panel"), nullptr);
  const auto shown = dialogs.Shown();
  // Two boxes for each of the two failed loads: first one without a caption, then one with the
  // caller's caption.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "Cannot find recourceNoSuchSkin. Check if resource is RT_RCDATA type.");
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[1].text, "Resource file missing: NoSuchSkin");
  EXPECT_EQ(shown[1].caption, "Panel");
  EXPECT_EQ(shown[1].flags, MB_ICONERROR);
}

namespace {
// Paints its left half red and leaves the right half transparent.
class HalfRedWindow : public TZMLayeredWindow {
 public:
  HalfRedWindow() : TZMLayeredWindow(nullptr, "HalfRed", "", static_cast<HWND>(nullptr), false) {}
  // Draws first and calls the base class last, because the base class puts the finished buffer on
  // the window. The buffer can be null, and then only the base class runs.
  void Paint() override {
    if (QImage* buffer = GetBackBuffer()) {
      buffer->fill(Qt::transparent);
      // The temporary painter ends with this statement, so it no longer holds the buffer when the
      // base class uses it.
      QPainter(buffer).fillRect(0, 0, buffer->width() / 2, buffer->height(), Qt::red);
    }
    TZMLayeredWindow::Paint();
  }
};
}  // namespace

TEST(LayeredWindow, NotLayeredPaintsOnWhiteInItsWindow) {
  HalfRedWindow w;
  TZMLayeredApplication app;
  app.AddWindow(&w);  // the shared procedure brings WM_PAINT to the window
  // Set while hidden, so Show opens the window at 40 by 20 and the red half covers x 0 to 19.
  w.SetWidth(40);
  w.SetHeight(20);
  w.Show();
  QWidget* widget = WindowWidget(w.GetHandle());
  ASSERT_NE(widget, nullptr);
  const QImage shot = widget->grab().toImage();
  ASSERT_GE(shot.width(), 40);
  // x 5 lies in the red half and x 35 in the transparent one, where the white ground has to show
  // through.
  EXPECT_EQ(QColor(shot.pixel(5, 10)), QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(35, 10)), QColor(Qt::white));
  // Painting must also validate the window, or it would go on being asked to paint.
  EXPECT_FALSE(IsWindowInvalid(w.GetHandle()));
  app.RemoveWindow(&w);
}
