// The message layer: answers, default handling, posting across threads, purge, timers, native events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui_thread.h"
#include "platform/win_window.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// One delivery as the window procedure saw it. onGui is sampled inside the procedure, so it tells
// which thread ran the handler, not which thread sent or posted the message.
struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool onGui;
};

// A window whose procedure records what it gets and answers from a table.
struct RecordingWindow {
  std::vector<Seen> seen;
  // Decides the result of each message once it has been recorded; while it is empty, DefWindowProc
  // answers. Tests swap it at any point without losing the record.
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> answer;
  HWND hwnd = nullptr;

  explicit RecordingWindow(uint32_t style = WS_POPUP, uint32_t exStyle = 0) {
    WindowProcedure p;
    // The handler holds this, so a RecordingWindow has to stay at its address for as long as its
    // window lives.
    p.handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Recorded before it is answered: the answer may destroy the window and re-enter this
      // handler, as WM_CLOSE does with WM_DESTROY, and the outer message then still stands first
      // in seen.
      seen.push_back({m, w, l, IsGuiThread()});
      if (answer) return answer(h, m, w, l);
      return DefWindowProc(h, m, w, l);
    };
    // WM_CREATE reaches the handler during this call, before hwnd is assigned and while answer is
    // still empty. Handlers therefore work with the handle they are given, not with the member.
    hwnd = CreateWindowEx(exStyle, "Recording", "recording", style, 10, 10, 200, 100, nullptr, p);
  }
  // Runs before the members are destroyed, so the messages of the destruction still find seen and
  // answer alive. A test may have destroyed the window already; the call then just returns false.
  ~RecordingWindow() { DestroyWindow(hwnd); }
  int Count(UINT m) const {
    int n = 0;
    for (const auto& s : seen) n += s.msg == m;
    return n;
  }
  // Returns copies, so a result stays valid while further messages make seen grow.
  std::vector<Seen> Only(UINT m) const {
    std::vector<Seen> out;
    for (const auto& s : seen)
      if (s.msg == m) out.push_back(s);
    return out;
  }
};

}  // namespace

TEST(Messages, AnswersAndDefaultHandling) {
  RecordingWindow w;
  ASSERT_TRUE(IsWindow(w.hwnd));
  EXPECT_EQ(w.Count(WM_CREATE), 1);
  w.answer = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 1) return static_cast<LRESULT>(wp + lp);
    if (m == WM_USER + 2) return -1;
    return DefWindowProc(h, m, wp, lp);
  };
  EXPECT_EQ(SendMessage(w.hwnd, WM_USER + 1, 40, 2), 42);
  EXPECT_EQ(SendMessage(w.hwnd, WM_USER + 2, 0, 0), -1);
  // WM_APP is in neither branch of the answer, so this 0 comes from DefWindowProc.
  EXPECT_EQ(SendMessage(w.hwnd, WM_APP, 0, 0), 0);

  // WM_PAINT through the default procedure validates.
  InvalidateRect(w.hwnd);
  EXPECT_TRUE(IsWindowInvalid(w.hwnd));
  SendMessage(w.hwnd, WM_PAINT, 0, 0);
  EXPECT_FALSE(IsWindowInvalid(w.hwnd));

  // A procedure that refuses WM_CLOSE keeps the window; the default one destroys it.
  w.answer = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  SendMessage(w.hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w.hwnd));
  // With no answer set the handler falls back to DefWindowProc, which turns WM_CLOSE into a
  // destruction. The record belongs to the test object and not to the window, so WM_DESTROY can be
  // counted afterwards.
  w.answer = nullptr;
  SendMessage(w.hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w.hwnd));
  EXPECT_EQ(w.Count(WM_DESTROY), 1);
}

TEST(Messages, CallsOnADestroyedHandleDoNothing) {
  HWND h = CreateWindowEx(0, "Dead", "", WS_POPUP, 0, 0, 10, 10, nullptr);
  ASSERT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  // 0 is also what an unhandled message gives, so the result of SendMessage alone does not tell a
  // dead window from a default answer; IsWindow does.
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(SetTimer(h, 1, 10), 0u);
  EXPECT_FALSE(KillTimer(h, 1));
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_FALSE(InvalidateRect(h));
  EXPECT_EQ(WindowWidget(h), nullptr);
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 5), 0);
  // A handle that never existed, and null.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0xDEAD))));
  EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);
}

TEST(Messages, WindowProcedureSetAndReadLikeWndProc) {
  // Static because Fn is passed as a plain function pointer and can capture nothing.
  static std::atomic<int> calls{0};
  struct Proc {
    static LRESULT Fn(HWND, UINT m, WPARAM, LPARAM) {
      // Only WM_USER is counted, so other messages that reach the procedure do not disturb the
      // expected totals.
      if (m == WM_USER) ++calls;
      return 7;
    }
  };
  HWND h = CreateWindowEx(0, "Proc", "", WS_POPUP, 0, 0, 10, 10, nullptr);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_WNDPROC), 0);
  // The call returns the previous value, here 0 because the window was created without a
  // procedure.
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc::Fn)), 0);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Proc::Fn));
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 7);
  EXPECT_EQ(calls.load(), 1);
  // A second window takes over the first one's procedure, as owned windows do.
  HWND h2 = CreateWindowEx(0, "Proc", "", WS_POPUP, 0, 0, 10, 10, nullptr);
  // Both windows now share one function and so one counter, which is why the next WM_USER takes it
  // from 1 to 2.
  SetWindowProcedure(h2, GetWindowProcedure(h));
  EXPECT_EQ(SendMessage(h2, WM_USER, 0, 0), 7);
  EXPECT_EQ(calls.load(), 2);
  SetWindowLongPtr(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  DestroyWindow(h);
  DestroyWindow(h2);
}

TEST(Messages, PostedFromWorkersArriveInOrderOnTheGuiThread) {
  RecordingWindow w;
  // Set before the workers start. From then on they touch only w.hwnd, while answer and seen are
  // used on the GUI thread, so neither needs a lock.
  w.answer = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  constexpr int kPerThread = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&, t] {
      // Each sender has its own message number and puts its sequence number in wParam. A failed
      // ASSERT here leaves only this lambda; the missing messages then show in the size check
      // below.
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(PostMessage(w.hwnd, WM_APP + t, i, t));
    });
  std::atomic<int> joined{0};
  // The joins block a thread of their own, which leaves the GUI thread free to serve the posts
  // meanwhile.
  std::thread joiner([&] {
    for (auto& th : workers) th.join();
    joined = 1;
  });
  // Both conditions are needed: an empty queue means little while a worker can still post, and
  // finished workers may leave messages behind.
  ASSERT_TRUE(WaitServingEvents([&] { return joined == 1 && CountPostedMessages(w.hwnd, 0) == 0; }, 30s));
  joiner.join();
  ServePendingEvents();
  // Order is checked within each sender only; the messages of the three may interleave in any way.
  for (int t = 0; t < 3; ++t) {
    auto got = w.Only(WM_APP + t);
    ASSERT_EQ(got.size(), size_t(kPerThread));
    for (int i = 0; i < kPerThread; ++i) {
      EXPECT_EQ(got[i].wp, WPARAM(i));  // order of each sender kept
      EXPECT_TRUE(got[i].onGui);
    }
  }
}

TEST(Messages, PurgeDropsOneKindOfOneWindow) {
  RecordingWindow a, b;
  a.answer = b.answer = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  for (int i = 0; i < 3; ++i) {
    PostMessage(a.hwnd, WM_USER, i, 0);
    PostMessage(a.hwnd, WM_USER + 1, i, 0);
    PostMessage(b.hwnd, WM_USER, i, 0);
  }
  // No events have been served since the posts, so all three are still pending. The other six
  // differ in window or in message number and must survive.
  EXPECT_EQ(PurgePostedMessages(a.hwnd, WM_USER), 3);
  ASSERT_TRUE(WaitServingEvents([&] { return CountPostedMessages(a.hwnd, 0) + CountPostedMessages(b.hwnd, 0) == 0; },
                                10s));
  EXPECT_EQ(a.Count(WM_USER), 0);
  EXPECT_EQ(a.Count(WM_USER + 1), 3);
  EXPECT_EQ(b.Count(WM_USER), 3);
}

TEST(Messages, SendFromWorkerRunsOnGuiWhileGuiWaitsServingEvents) {
  RecordingWindow w;
  w.answer = [](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT { return m == WM_USER ? LRESULT(wp * 2) : 0; };
  auto result = std::async(std::launch::async, [&] { return SendMessage(w.hwnd, WM_USER, 21, 0); });
  // The worker's SendMessage returns only after the procedure has run on this thread. A bare get()
  // here would leave both threads waiting for each other.
  ASSERT_TRUE(WaitServingEvents(result, 30s));
  EXPECT_EQ(result.get(), 42);
  ASSERT_EQ(w.Count(WM_USER), 1);
  EXPECT_TRUE(w.Only(WM_USER)[0].onGui);
}

TEST(Messages, TimersDeliverWmTimerPerIdUntilKilled) {
  RecordingWindow w;
  w.answer = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  EXPECT_EQ(SetTimer(w.hwnd, 7, 5), 7u);
  EXPECT_EQ(SetTimer(w.hwnd, 9, 5), 9u);
  // SetTimer returns the id on success and 0 on failure, so 0 cannot serve as an id.
  EXPECT_EQ(SetTimer(w.hwnd, 0, 5), 0u);
  // WM_TIMER carries the timer's id in wParam, which keeps the two timers apart.
  auto ticks = [&](WPARAM id) {
    int n = 0;
    for (const auto& s : w.Only(WM_TIMER)) n += s.wp == id;
    return n;
  };
  ASSERT_TRUE(WaitServingEvents([&] { return ticks(7) >= 3 && ticks(9) >= 3; }, 30s));
  EXPECT_TRUE(KillTimer(w.hwnd, 7));
  EXPECT_FALSE(KillTimer(w.hwnd, 7));
  const int after = ticks(7);
  // Id 9 keeps running while 7 stays silent.
  const int nine = ticks(9);
  // Three more ticks of id 9 measure the wait. Id 7 had the same 5 ms interval, so a timer still
  // alive, or a tick left over from before the kill, would have shown by then.
  ASSERT_TRUE(WaitServingEvents([&] { return ticks(9) >= nine + 3; }, 30s));
  EXPECT_EQ(ticks(7), after);
}

TEST(Messages, TimerSetFromWorkerThread) {
  RecordingWindow w;
  w.answer = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  auto set = std::async(std::launch::async, [&] { return SetTimer(w.hwnd, 3, 5); });
  ASSERT_TRUE(WaitServingEvents(set, 30s));
  EXPECT_EQ(set.get(), 3u);
  // The worker's call is over by now: the timer belongs to the window and outlives the call that
  // set it.
  ASSERT_TRUE(WaitServingEvents([&] { return w.Count(WM_TIMER) >= 2; }, 30s));
  EXPECT_TRUE(w.Only(WM_TIMER)[0].onGui);
}

TEST(Messages, NativeMouseAndKeyEventsBecomeMessages) {
  RecordingWindow w;
  ShowWindow(w.hwnd, SW_SHOW);
  QWidget* widget = WindowWidget(w.hwnd);
  ASSERT_NE(widget, nullptr);
  QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 34));
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 34));
  auto down = w.Only(WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].lp, MAKELPARAM(12, 34));
  // wParam describes the state after the event: the press includes the left button, while the
  // release below has only Shift left.
  EXPECT_EQ(down[0].wp, WPARAM(MK_LBUTTON | MK_SHIFT));
  ASSERT_EQ(w.Count(WM_LBUTTONUP), 1);
  EXPECT_EQ(w.Only(WM_LBUTTONUP)[0].wp, WPARAM(MK_SHIFT));

  QTest::mouseDClick(widget, Qt::RightButton, Qt::ControlModifier, QPoint(3, 4));
  ASSERT_EQ(w.Count(WM_RBUTTONDBLCLK), 1);
  EXPECT_EQ(w.Only(WM_RBUTTONDBLCLK)[0].wp & MK_CONTROL, WPARAM(MK_CONTROL));

  // A captured drag left of and above the window: 16-bit fields, negative when sign-extended.
  SetCapture(w.hwnd);
  EXPECT_EQ(GetCapture(), w.hwnd);
  // A move names no button of its own; the held right button is in the buttons argument, and
  // MK_RBUTTON comes from there.
  QMouseEvent move(QEvent::MouseMove, QPointF(-5, -7), widget->mapToGlobal(QPointF(-5, -7)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  auto moves = w.Only(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  const LPARAM lp = moves.back().lp;
  // -5 is stored in 16 bits as 65531, so LOWORD reads it as a large positive number; GET_X_LPARAM
  // extends the sign and gives -5 again.
  EXPECT_GE(LOWORD(lp), 32768);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), -7);
  EXPECT_EQ(moves.back().wp, WPARAM(MK_RBUTTON));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);

  QTest::keyClick(widget, Qt::Key_A);
  QTest::keyClick(widget, Qt::Key_Return);
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const auto& s : w.seen)
    if (s.msg == WM_KEYDOWN || s.msg == WM_CHAR || s.msg == WM_KEYUP) keys.push_back({s.msg, s.wp});
  // Key messages carry the virtual key code, 'A' whatever the case, while WM_CHAR carries the
  // typed character, 'a' without Shift. The character comes between down and up.
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}};
  EXPECT_EQ(keys, expected);
}

TEST(Messages, NativeCloseGoesThroughTheProcedure) {
  RecordingWindow w;
  ShowWindow(w.hwnd, SW_SHOW);
  HWND h = w.hwnd;
  WindowWidget(h)->close();  // as the window manager's close button
  EXPECT_EQ(w.Count(WM_CLOSE), 1);
  EXPECT_FALSE(IsWindow(h));  // DefWindowProc destroyed it, from inside its own event
  ServePendingEvents();
}

TEST(Messages, PaintMessageOnUpdateAndLayeredFrame) {
  RecordingWindow w(WS_POPUP, WS_EX_LAYERED);
  ShowWindow(w.hwnd, SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowWidget(w.hwnd)));
  // Taken after the exposure, so paints caused by showing the window are not credited to
  // RedrawWindow.
  const int before = w.Count(WM_PAINT);
  // RDW_UPDATENOW paints within the call, so the count has risen on return without any events
  // being served.
  RedrawWindow(w.hwnd, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GT(w.Count(WM_PAINT), before);
  EXPECT_FALSE(IsWindowInvalid(w.hwnd));

  QImage frame(30, 20, QImage::Format_ARGB32_Premultiplied);
  // In a premultiplied format no colour channel exceeds alpha: blue 128 at alpha 128 is full blue
  // at half opacity.
  frame.fill(qRgba(0, 0, 128, 128));
  // The frame sets the window's size, from 200 by 100 to 30 by 20. The 200 is an alpha for the
  // whole window, kept apart from the pixels.
  ASSERT_TRUE(UpdateLayeredWindow(w.hwnd, frame, POINT{5, 6}, 200));
  uint8_t alpha = 0;
  QImage shown = LayeredWindowFrame(w.hwnd, &alpha);
  EXPECT_EQ(shown.size(), QSize(30, 20));
  EXPECT_EQ(alpha, 200);
  RECT r;
  ASSERT_TRUE(GetWindowRect(w.hwnd, &r));
  EXPECT_EQ(r.right - r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 20);
}

TEST(Messages, ChildWindowsAreDestroyedWithTheirParent) {
  RecordingWindow parent;
  // The constructor passes no parent, so creation is refused and child.hwnd is null, as with the
  // orphan below.
  RecordingWindow child(WS_CHILD);
  // A child needs a parent: made again under the real one.
  DestroyWindow(child.hwnd);
  std::vector<UINT> childSeen;
  WindowProcedure p;
  p.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    childSeen.push_back(m);
    return DefWindowProc(h, m, wp, lp);
  };
  HWND c = CreateWindowEx(0, "Child", "", WS_CHILD | WS_VISIBLE, 1, 1, 5, 5, parent.hwnd, p);
  ASSERT_TRUE(IsWindow(c));
  EXPECT_EQ(GetParent(c), parent.hwnd);
  EXPECT_EQ(CreateWindowEx(0, "Orphan", "", WS_CHILD, 0, 0, 5, 5, nullptr), nullptr);
  // Destroyed here and not left to the destructor: the child's handler writes to childSeen, which
  // goes out of scope before parent does.
  DestroyWindow(parent.hwnd);
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(std::count(childSeen.begin(), childSeen.end(), WM_DESTROY), 1);
}

TEST(Messages, MouseLeaveOncePerTrackRequest) {
  RecordingWindow w;
  ShowWindow(w.hwnd, SW_SHOW);
  QWidget* widget = WindowWidget(w.hwnd);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
  EXPECT_EQ(w.Count(WM_MOUSELEAVE), 0);  // not asked for
  TrackMouseEvent(w.hwnd, TME_LEAVE);
  ServePendingEvents();
  QApplication::sendEvent(widget, &leave);
  QApplication::sendEvent(widget, &leave);
  // The first leave uses up the request, so the second one sends nothing until TrackMouseEvent is
  // called again.
  EXPECT_EQ(w.Count(WM_MOUSELEAVE), 1);
}

TEST(Messages, ReparentingAChild) {
  RecordingWindow a, b;
  HWND c = CreateWindowEx(0, "Child", "", WS_CHILD, 0, 0, 5, 5, a.hwnd);
  // SetParent returns the former parent. The move has to reach the Qt widget tree as well, or
  // destroying a would still take the child with it.
  EXPECT_EQ(SetParent(c, b.hwnd), a.hwnd);
  EXPECT_EQ(GetParent(c), b.hwnd);
  EXPECT_EQ(WindowWidget(c)->parentWidget(), WindowWidget(b.hwnd));
  DestroyWindow(a.hwnd);
  EXPECT_TRUE(IsWindow(c));  // it left a
  DestroyWindow(b.hwnd);
  EXPECT_FALSE(IsWindow(c));
}
