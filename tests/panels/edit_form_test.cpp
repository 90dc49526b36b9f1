// The editor popups through their window: messages, live values from a device thread, and the
// presented frames.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "panels/tzmeditform.h"
#include "panels/tzmlayeredapplication.h"
#include "panels/tzmtimereditform.h"
#include "panels_test_support.h"
#include "platform/gui_thread.h"
#include "platform/win_window.h"

using namespace platform;

namespace {

// What a device's command slots receive from an editor.
class Receiver {
 public:
  Receiver() {
    one.SetCallback(&Receiver::OnOne, this);
    pair.SetCallback(&Receiver::OnPair, this);
  }
  void OnOne(double v) {
    std::lock_guard lock(mutex);
    values.push_back(v);
  }
  void OnPair(int channel, double v) {
    std::lock_guard lock(mutex);
    pairs.emplace_back(channel, v);
  }
  std::vector<double> Values() {
    std::lock_guard lock(mutex);
    return values;
  }
  TZMSlot1<double> one;
  TZMSlot2<int, double> pair;
  std::mutex mutex;
  std::vector<double> values;
  std::vector<std::pair<int, double>> pairs;
};

// A device's live value: a signal that re-emits on connection, joined to the panel's data-source slot.
struct LiveSource {
  explicit LiveSource(double initial) {
    signal.SetValue(initial);
    signal.SetEmitOnConnect(true);
    signal.ConnectToObject(&dataSource);
  }
  TZMSignal1<double> signal;
  TZMSlot1<double> dataSource;
};

bool Connected(TZMSignal& signal, TZMObject* slot) { return signal.GetConnectedToObjectList()->Contains(slot); }

}  // namespace

TEST(EditForm, TypedStepAppliedThroughMessages) {
  FastFades fast;
  Receiver receiver;
  TZMSignal1<double> target;
  target.ConnectToObject(&receiver.one);
  LiveSource live(12.0);
  TZMEditForm editor(nullptr, "ZoneEditMsgs", "", nullptr, true);
  HWND h = editor.GetHandle();
  editor.EditValue(50, 60, "Destination", "°C", &live.dataSource, &target, -1, -1, "0.00", 0, 200);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(editor.GetUnitLabel(), "[°C]");
  EXPECT_TRUE(Connected(live.signal, editor.GetValueSlot()));
  TZMValueEditLogic state = editor.State();
  EXPECT_EQ(state.text, "12.00");
  EXPECT_EQ(state.caret, 0);
  EXPECT_EQ(state.anchor, 5);  // the whole text selected

  // Typing 5 over 12.00 and pressing up emits 17.
  SendMessage(h, WM_CHAR, '5', 0);
  SendMessage(h, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(receiver.Values(), std::vector<double>{17.0});
  // Down by the arrow zone: hover, then release over it.
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(157, 51));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(157, 51));
  EXPECT_EQ(receiver.Values(), (std::vector<double>{17.0, 12.0}));
  // Typing 300 and Enter: clamped to 200.
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(60, 40));
  SendMessage(h, WM_LBUTTONDBLCLK, 0, MAKELPARAM(60, 40));
  for (char c : {'3', '0', '0'}) SendMessage(h, WM_CHAR, static_cast<WPARAM>(c), 0);
  SendMessage(h, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(receiver.Values().back(), 200.0);
  EXPECT_TRUE(IsWindowVisible(h));  // apply keeps it open
  // The apply mark closes it: sources and target let go.
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(124, 61));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(124, 61));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(Connected(live.signal, editor.GetValueSlot()));
  EXPECT_EQ(receiver.Values().size(), 3u);  // nothing changed since the last apply: no emit

  // A close request hides it and it opens again; Escape cancels without emitting.
  editor.EditValue(50, 60, "Destination", "°C", &live.dataSource, &target, -1, -1, "0.00", 0, 200);
  EXPECT_EQ(SendMessage(h, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  editor.EditValue(50, 60, "Destination", "°C", &live.dataSource, &target, -1, -1, "0.00", 0, 200);
  EXPECT_TRUE(IsWindowVisible(h));
  SendMessage(h, WM_CHAR, '9', 0);
  SendMessage(h, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(receiver.Values().size(), 3u);
  EXPECT_EQ(editor.State().text, "12.00");
}

TEST(EditForm, ChannelTargetAndOwnerProcedure) {
  FastFades fast;
  Receiver receiver;
  TZMSignal2<int, double> target;
  target.ConnectToObject(&receiver.pair);
  // The panel owns its editor: the editor takes the panel's shared procedure.
  TZMLayeredWindow panel(nullptr, "EditOwnerPanel", "", nullptr, true);
  TZMLayeredApplication app;
  app.AddWindow(&panel);
  TZMEditForm editor(nullptr, "EditOwnerPanelEdit", "", &panel, true);
  EXPECT_EQ(GetWindowLongPtr(editor.GetHandle(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&TZMLayeredApplication::WindowProc));
  editor.EditValue(10, 10, "Ramp", "K/min", nullptr, &target, -1, 2, "0.0", 0, 0);
  SendMessage(editor.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);  // from the initial 100.23, no limits
  ASSERT_EQ(receiver.pairs.size(), 1u);
  EXPECT_EQ(receiver.pairs[0].first, 2);
  EXPECT_NEAR(receiver.pairs[0].second, 99.23, 1e-12);
  // Closed through the shared procedure: hidden, never destroyed.
  SendMessage(editor.GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(editor.GetHandle()));
  EXPECT_FALSE(IsWindowVisible(editor.GetHandle()));
  app.RemoveWindow(&panel);
}

TEST(EditForm, LiveValuesFromADeviceThread) {
  FastFades fast;
  LiveSource live(1.0);
  TZMSignal1<TZMList<int64_t*>*> tableSignal;
  TZMSlot1<TZMList<int64_t*>*> tableSource;
  tableSignal.ConnectToObject(&tableSource);
  TZMEditForm values(nullptr, "LiveEdit", "", nullptr, true);
  TZMEditForm tables(nullptr, "LiveTableEdit", "", nullptr, true);
  values.EditValue(0, 0, "Live", "mbar", &live.dataSource, nullptr, -1, -1, "0.00", 0, 0);
  tables.EditValue(0, 0, "Table", "mbar", &tableSource, nullptr, 1, -1, "0.00", 0, 0);
  EXPECT_TRUE(Connected(tableSignal, tables.GetTableSlot()));

  // The device thread emits while the GUI thread keeps painting.
  std::atomic<bool> done{false};
  std::thread device([&] {
    std::vector<int64_t> cells(3);
    std::vector<int64_t*> pointers = {&cells[0], &cells[1], &cells[2]};
    TZMList<int64_t*> table;
    for (int64_t* p : pointers) table.Add(p);
    for (int i = 1; i <= 500; ++i) {
      live.signal.Emit(i * 0.5);
      cells[1] = std::bit_cast<int64_t>(i * 2.0);
      tableSignal.Emit(&table);
    }
    tableSignal.SetValue(nullptr);
    done = true;
  });
  EXPECT_TRUE(WaitServingEvents([&] { return done.load(); }, std::chrono::seconds(60)));
  device.join();
  ServePendingEvents();
  EXPECT_EQ(values.State().value, 250.0);
  EXPECT_EQ(values.State().text, "250.00");
  EXPECT_EQ(tables.State().value, 1000.0);

  // While the user types, live values do not overwrite the text.
  SendMessage(values.GetHandle(), WM_CHAR, '7', 0);
  std::thread later([&] { live.signal.Emit(3.5); });
  later.join();
  EXPECT_EQ(values.State().text, "7");
  EXPECT_EQ(values.State().value, 250.0);
  values.Hide();
  tables.Hide();
  EXPECT_FALSE(Connected(live.signal, values.GetValueSlot()));
}

TEST(EditForm, PresentedFrameCarriesSkinAlpha) {
  FastFades fast;
  TZMEditForm editor(nullptr, "PictureEdit", "", nullptr, true);
  editor.EditValue(20, 20, "Zone 1", "°C", nullptr, nullptr, -1, -1, "0.00", 0, 0);
  SendMessage(editor.GetHandle(), WM_CHAR, '4', 0);
  SendMessage(editor.GetHandle(), WM_CHAR, '2', 0);
  editor.RedrawNow();
  uint8_t alpha = 0;
  const QImage frame = LayeredWindowFrame(editor.GetHandle(), &alpha);
  SaveFrame(frame, "edit");
  EXPECT_EQ(alpha, 255);
  ASSERT_EQ(frame.size(), QSize(172, 74 + 15));
  EXPECT_EQ(AlphaAt(frame, 0, 0), 0);          // rounded corner
  EXPECT_EQ(AlphaAt(frame, 40, 36), 255);      // the value field
  EXPECT_GT(AlphaAt(frame, 20, 60), 230);      // the body
  const int shadow = AlphaAt(frame, 170, 40);  // the soft shadow at the right edge
  EXPECT_GT(shadow, 30);
  EXPECT_LT(shadow, 110);
  EXPECT_EQ(AlphaAt(frame, 80, 82), 0);  // the 15 rows under the skin
  // The typed text is drawn orange in the value area.
  bool orange = false;
  for (int x = 100; x < 146 && !orange; ++x)
    for (int y = 33; y < 50 && !orange; ++y) {
      const QRgb p = frame.pixel(x, y);
      orange = qRed(p) > 200 && qGreen(p) > 90 && qGreen(p) < 190 && qBlue(p) < 110;
    }
  EXPECT_TRUE(orange);
}

TEST(TimerEditForm, OpensOnTheSourceValueAndStepsByMinutes) {
  FastFades fast;
  Receiver receiver;
  TZMSignal2<int, double> target;
  target.ConnectToObject(&receiver.pair);
  LiveSource live(90.0);
  live.signal.SetValue(90.0);
  TZMTimerEditForm editor(nullptr, "TimeEditMsgs", "", nullptr, true);
  HWND h = editor.GetHandle();
  editor.EditValue(30, 30, "Heating time", "ignored", &live.dataSource, &target, -1, 1, "00", 0, 0);
  EXPECT_EQ(editor.GetUnitLabel(), "[HH:MM]");
  TZMTimeEditLogic state = editor.State();
  EXPECT_EQ(state.hoursText + ":" + state.minutesText, "01:30");
  EXPECT_EQ(state.opening, 90.0);
  // The first step starts from the source's value.
  SendMessage(h, WM_KEYDOWN, VK_UP, 0);
  ASSERT_EQ(receiver.pairs.size(), 1u);
  EXPECT_EQ(receiver.pairs[0], std::make_pair(1, 91.0));
  // Click into the hours field, select it, type 2 and 0, apply with Enter.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 40));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(60, 40));
  SendMessage(h, WM_LBUTTONDBLCLK, 0, MAKELPARAM(60, 40));
  SendMessage(h, WM_CHAR, '2', 0);
  SendMessage(h, WM_CHAR, '0', 0);
  SendMessage(h, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(receiver.pairs.size(), 2u);
  EXPECT_EQ(receiver.pairs[1], std::make_pair(1, 20.0 * 60 + 31));
  // Escape shows the opening value again and hides.
  SendMessage(h, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindowVisible(h));
  state = editor.State();
  EXPECT_EQ(state.hoursText + ":" + state.minutesText, "01:30");
  const QImage frame = LayeredWindowFrame(h);
  SaveFrame(frame, "time_edit");
  EXPECT_EQ(frame.size(), QSize(172, 89));
}

// A hidden popup keeps no caret timer, so an idle panel does not wake for it; shown, it blinks.
template <class Popup>
void CaretTimerRunsOnlyWhileShown(const char* name) {
  SCOPED_TRACE(name);
  FastFades fast;
  TZMSignal1<double> target;
  Popup editor(nullptr, name, "", nullptr, true);
  HWND h = editor.GetHandle();
  EXPECT_FALSE(KillTimer(h, 1));  // made hidden: no timer
  editor.EditValue(30, 30, "Caption", "°C", nullptr, &target, -1, -1, "0.00", 0, 200);
  ASSERT_TRUE(IsWindowVisible(h));
  editor.Hide();
  EXPECT_FALSE(KillTimer(h, 1));  // hiding stopped it
  editor.EditValue(30, 30, "Caption", "°C", nullptr, &target, -1, -1, "0.00", 0, 200);
  EXPECT_TRUE(KillTimer(h, 1));  // shown again: blinking
}

TEST(EditPopups, CaretTimerRunsOnlyWhileShown) {
  CaretTimerRunsOnlyWhileShown<TZMEditForm>("CaretValue");
  CaretTimerRunsOnlyWhileShown<TZMTimerEditForm>("CaretTime");
}
