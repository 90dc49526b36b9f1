// The exported functions with the real main window built in this process on simulated QSD axes:
// the initialisers, moves and reads from a host thread, the GUI lock, the request server's
// show-setup and remote-close requests served by the window's timer, and the setup-window seam
// (the real setup window is shown through them in the setup window's own tests).
#include "tests/support/free_port.h"
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/host/exported_functions.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "drivers/manipulator/ui/kinetra_window_adapter.h"
#include "drivers/manipulator/ui/object_interface_window_adapter.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "platform/win_window.h"
#include "qsd_rig.h"
#include "zmq_client.h"

namespace {

using ui_test::QsdRig;
using ui_test::WaitFor;

// Stands in for the setup window of a later part, to show the seam carries it.
class StandInSetupWindow : public ManipulatorSetupWindow {
 public:
  StandInSetupWindow() { form_.SetCaption("Setup stand-in"); }
  platform::VclForm* Form() override { return &form_; }
  void SetManipulator(Manipulator* m) override { manipulator = m; }
  void SetFrameworkPanel(PanelMoveFramework*) override {}
  void RefreshView() override { ++refreshed; }
  bool GetCompensationMode() override { return false; }
  void SetCompensationModeOn() override {}
  void SetCompensationModeOff() override {}
  Manipulator* manipulator = nullptr;
  int refreshed = 0;

 private:
  platform::VclForm form_;
};

template <typename F>
auto OnHostThread(F f) {
  auto result = std::async(std::launch::async, f);
  EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  return result.get();
}

class ExportedWithWindow : public ::testing::Test {
 protected:
  ExportedWithWindow() : rig_({{"X"}, {"R", true}}) {
    port_ = FreePort();
    rig_.WriteConfigIni(rig_.WriteConfiguration("PortTCP=" + std::to_string(port_) + "\r\n"));
    KinetraWindowAdapter::Register();
  }
  ~ExportedWithWindow() override {
    ReleaseManipulatorForm();
    KinetraMainWindow::SetFactory(nullptr);
    SecondaryWindows::SetSetupFactory(nullptr);
  }
  static TTManipulatorForm* Window() {
    TTManipulatorForm* form = nullptr;
    WithMainWindow([&](KinetraMainWindow* w) { form = static_cast<KinetraWindowAdapter*>(w)->Form(); });
    return form;
  }
  QsdRig rig_;
  int port_ = 0;
};

TEST_F(ExportedWithWindow, InitialisersMovesReadsAndTheGuiLock) {
  ASSERT_EQ(OnHostThread([] { return QLN_MA_Initialize(0); }), 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(QLN_MA_Initialize(0), -1);  // a second window would drive the same hardware
  EXPECT_EQ(QLN_MA_InitializeEXE(nullptr), -1);
  EXPECT_EQ(LV_InitializeManip(), 0);
  EXPECT_EQ(LV_GetCountAxisOfManip(), 2);
  EXPECT_EQ(QLN_MA_DisplayMessages(0), 0);
  EXPECT_FALSE(QLN_MA_Setup());  // no setup window installed here
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));

  QLNManipulatorInfo info;
  EXPECT_EQ(QLN_MA_GetManipulatorInfo(&info), 0);
  EXPECT_EQ(info.axisCount, 2);
  EXPECT_STREQ(info.axes[0].name, "X");
  EXPECT_EQ(info.axes[1].rotary, 1);

  // A move asked for on the host's thread; the window keeps refreshing meanwhile.
  OnHostThread([] {
    double targets[6] = {1.25, 350.0, 0, 0, 0, 0}, velocities[6] = {5, 20, 0, 0, 0, 0};
    return QLN_MA_MoveTo(targets, velocities);
  });
  double lowest = 0;  // of the rotary controller's step counter
  ASSERT_TRUE(WaitFor([&] {
    lowest = std::min(lowest, rig_.sim->State(2).position);
    return QLN_MA_Status() == 1;
  }));
  double positions[6] = {}, velocities[6] = {};
  EXPECT_EQ(LV_ReadPosManip(positions, velocities), 0);
  EXPECT_EQ(positions[0], 1.25);
  EXPECT_NEAR(positions[1], 350.0, 0.2);  // whole steps of 0.9 degrees
  EXPECT_LT(lowest, -10.0);  // it went 10 degrees back, the shorter way
  EXPECT_EQ(LV_MoveToAxis(2, 0.0), -2);

  OnHostThread([] { return QLN_MA_LockGUI(); });
  EXPECT_FALSE(Window()->isEnabled());
  OnHostThread([] { return QLN_MA_UnlockGUI(); });
  EXPECT_TRUE(Window()->isEnabled());

  EXPECT_EQ(OnHostThread([] { return ReleaseManipulatorForm(); }), 0);
  EXPECT_EQ(QLN_MA_Status(), 3);
  EXPECT_EQ(LV_GetCountAxisOfManip(), -1);
}

TEST_F(ExportedWithWindow, TheServersSetupAndCloseRequestsAreServedByTheWindowsTimer) {
  StandInSetupWindow* setup = nullptr;
  SecondaryWindows::SetSetupFactory([&setup](QWidget*) {
    auto window = std::make_unique<StandInSetupWindow>();
    setup = window.get();
    return window;
  });
  std::atomic<int> closes{0};
  platform::WindowProcedure procedure;
  procedure.handler = [&closes](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == platform::WM_CLOSE) {
      ++closes;
      return 0;
    }
    return platform::DefWindowProc(h, m, wp, lp);
  };
  HWND host = platform::CreateWindowEx(0, "Host", "host", platform::WS_POPUP, 0, 0, 1, 1, nullptr, procedure);
  ASSERT_EQ(QLN_MA_InitializeServer(host), 0);
  ASSERT_NE(setup, nullptr);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));

  ui_test::RequestClient client(port_);
  auto ask = [&](uint8_t command) { return OnHostThread([&] { return client.Ask(client.Frame(command)); }); };
  auto reply = ask(1);
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_EQ(reply[4], 0);
  ASSERT_TRUE(WaitFor([&] { return setup->Form()->Visible(); }));  // shown by the timer
  EXPECT_EQ(setup->refreshed, 1);
  EXPECT_EQ(setup->manipulator, Window()->GetManipulator());

  reply = ask(11);
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_EQ(reply[4], 0);
  ASSERT_TRUE(WaitFor([&] { return closes.load() == 1; }));
  EXPECT_EQ(Window(), nullptr);  // released before the host was told
  EXPECT_EQ(QLN_MA_Status(), 3);
  EXPECT_EQ(ReleaseManipulatorForm(), -1);
  ASSERT_TRUE(WaitFor([] { return false; }, std::chrono::milliseconds(600)) == false);
  EXPECT_EQ(closes.load(), 1);  // exactly one
  platform::DestroyWindow(host);
}

TEST(ObjectInterfaceWindows, TheObjectInterfaceGetsItsWindowsThroughTheSeam) {
  QsdRig rig({});
  StandInSetupWindow* setup = nullptr;
  SecondaryWindows::SetSetupFactory([&setup](QWidget*) {
    auto window = std::make_unique<StandInSetupWindow>();
    setup = window.get();
    return window;
  });
  ObjectInterfaceWindowAdapter::Register();
  {
    WrapperManipulator wrapper;
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(wrapper.GetSetupForm(), setup->Form());
    EXPECT_EQ(setup->manipulator, wrapper.GetManipulator());
    EXPECT_EQ(wrapper.GetCalibrationForm(), nullptr);  // none installed
  }
  SecondaryWindows::SetSetupFactory(nullptr);
  WrapperManipulator without;
  EXPECT_EQ(without.GetSetupForm(), nullptr);
  ObjectInterfaceWindows::SetSetupFactory(nullptr);
  ObjectInterfaceWindows::SetCalibrationFactory(nullptr);
}

}  // namespace
