// An outside host of Kinetra.so on a real X screen (this program, as the C host) that passes a
// window of its own to QLN_MA_InitializeServer: a window its program closes on WM_CLOSE. File > Exit
// in the library's window, chosen by keys through the X server, does not reach that window: the
// library goes on. The remote close does, by one WM_CLOSE. A window given to QLN_MA_InitializeEXE
// (the window the main window is made for) is told of Exit by one WM_CLOSE.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gui_thread.h"
#include "platform/registered_messages.h"
#include "platform/win_messages.h"
#include "platform/win_window.h"
#include "sim/qsd/qsd_simulator.h"
#include "tests/manipulator_ui/zmq_client.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_for.h"
#include "x_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCom = 12;

template <typename F>
F Function(void* library, const char* name) {
  return reinterpret_cast<F>(::dlsym(library, name));
}

// The library's main window on this screen: visible, not minimised.
bool MainWindowShown() {
  bool shown = false;
  platform::RunOnGuiAndWait([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !w->isMinimized() && w->windowTitle().startsWith("Manipulator") &&
          !w->windowTitle().contains("Setup"))
        shown = true;
  });
  return shown;
}

// A folder of its own, gone when the program ends.
struct RunDirectory {
  RunDirectory() {
    char pattern[] = "/tmp/kinetra-host-window-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~RunDirectory() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// A window of this host: counts the WM_CLOSE it gets (its program would end on it), and a marker
// message that shows when everything posted to it before has come.
class HostWindow {
 public:
  HostWindow() {
    platform::WindowProcedure procedure;
    procedure.handler = [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == platform::WM_CLOSE) {
        ++closes;
        return 0;
      }
      if (m == marker_) ++markers_;
      return platform::DefWindowProc(h, m, wp, lp);
    };
    handle = platform::CreateWindowEx(0, "HostWindowOnScreen", "host", platform::WS_POPUP, 0, 0, 1, 1, nullptr,
                                      procedure);
  }
  ~HostWindow() { platform::DestroyWindow(handle); }
  // The WM_CLOSE it got, once what was posted to it until now has come.
  int ClosesSoFar() {
    const int before = markers_.load();
    platform::PostMessage(handle, marker_, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return markers_.load() > before; }));
    return closes.load();
  }

  HWND handle = nullptr;
  std::atomic<int> closes{0};

 private:
  const UINT marker_ = platform::RegisterWindowMessage("host_window_on_screen_test: posted before has come");
  std::atomic<int> markers_{0};
};

TEST(HostWindowOnScreen, ExitTellsOnlyTheWindowTheMainWindowWasMadeFor) {
  // The run directory: config.ini naming a configuration of X on a QSD controller of line COM12.
  static const RunDirectory run;
  ASSERT_FALSE(run.path.empty());
  const fs::path& dir = run.path;
  ::setenv("ORVEX_COM_DIR", dir.c_str(), 1);
  // Kept until the process ends: the library, initialised last for QLN_MA_InitializeEXE, stops its
  // axes and lets its window go as the main thread ends.
  static auto sim = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir.string(), kCom});
  sim->AddController(1, 1);
  sim->Start();
  const int port = FreePort();
  std::ofstream(dir / "host.zcf", std::ios::binary)
      << "[Manipulator]\nAxesCount=1\nPortTCP=" << port << "\n[Axis0]\nName=X\nMotorDeviceAddress=1\n"
      << "MotorLogicalGroup=1\nAxisPortNo=" << kCom
      << "\nProtocolTimeOut=250\nMotorStepsPerRev=400\nGear=1\nMinVelocity=0.1\nMaxVelocity=40\nVelocity=10\n"
         "EnableControlRange=0\nMinPosition=-10\nMaxPosition=10\n";
  std::ofstream(dir / "config.ini", std::ios::binary) << "[Manipulator]\nPath=" << (dir / "host.zcf").string() << "\n";
  const fs::path previous = fs::current_path();
  fs::current_path(dir);

  void* kinetra = ::dlopen(ORVEX_RUN_DIR "/Kinetra.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(kinetra, nullptr) << ::dlerror();
  ASSERT_TRUE(platform::EnsureGuiThread());
  auto status = Function<int32_t (*)()>(kinetra, "QLN_MA_Status");
  auto axes = Function<int32_t (*)()>(kinetra, "LV_GetCountAxisOfManip");
  xscreen::Screen screen;

  {
    HostWindow server;
    ASSERT_EQ(Function<int32_t (*)(HWND)>(kinetra, "QLN_MA_InitializeServer")(server.handle), 0);
    ASSERT_TRUE(WaitFor([&] { return status() == 1; }));
    const auto main = screen.WaitFor("Manipulator", 60s);
    ASSERT_TRUE(main.has_value());
    ASSERT_TRUE(WaitFor(MainWindowShown));
    screen.Keys(*main, {"Alt_L", "Down", "Return"});  // File > Exit
    ASSERT_TRUE(WaitFor([] { return !MainWindowShown(); })) << "Exit did not close the window";
    EXPECT_EQ(server.ClosesSoFar(), 0) << "Exit told the window of QLN_MA_InitializeServer";
    EXPECT_EQ(status(), 1) << "the library did not go on";
    EXPECT_EQ(axes(), 1);

    // The remote close: the library lets go of its window and manipulator, then tells the window.
    ui_test::RequestClient client(port);
    EXPECT_EQ(client.Ask(ui_test::RequestClient::Frame(11)).size(), 7u);
    EXPECT_TRUE(WaitFor([&] { return server.closes.load() == 1; }));
    EXPECT_EQ(axes(), -1);
    EXPECT_EQ(server.ClosesSoFar(), 1);
  }
  {
    HostWindow host;
    ASSERT_EQ(Function<int32_t (*)(HWND)>(kinetra, "QLN_MA_InitializeEXE")(host.handle), 0);
    const auto main = screen.WaitFor("Manipulator", 60s);
    ASSERT_TRUE(main.has_value());
    ASSERT_TRUE(WaitFor(MainWindowShown));
    screen.Keys(*main, {"Alt_L", "Down", "Return"});  // File > Exit
    EXPECT_TRUE(WaitFor([&] { return host.closes.load() == 1; })) << "Exit did not tell the host's window";
    EXPECT_FALSE(MainWindowShown());
    EXPECT_EQ(host.ClosesSoFar(), 1);
  }
  fs::current_path(previous);
}

}  // namespace

// The library's window and manipulator, and then the GUI thread this program started, go as main
// returns (platform::AtMainThreadExit), while the simulated line is still there.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
