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
#include <bit>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <functional>
#include <future>
#include <thread>

#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/host/exported_functions.h"
#include "drivers/manipulator/host/host_ends_library.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "drivers/manipulator/ui/kinetra_window_adapter.h"
#include "drivers/manipulator/ui/object_interface_window_adapter.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "platform/dialog_service.h"
#include "platform/gui_dialogs.h"
#include "platform/registered_messages.h"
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

// Answers message boxes as a person at the screen does: on the GUI thread, which keeps serving
// events until ready() holds, then with the script's Yes. during() runs as a box opens.
class PersonAtTheScreen {
 public:
  PersonAtTheScreen(std::function<bool()> ready, std::function<void()> during) {
    script_.QueueAnswer(platform::IDYES);
    scripted_ = platform::SetDialogBackend({});
    platform::DialogBackend person = scripted_;
    person.messageBox = [this, ready, during](HWND owner, const std::string& text, const std::string& caption,
                                              uint32_t flags) {
      during();
      platform::WaitServingEvents(ready, std::chrono::seconds(60));
      return scripted_.messageBox(owner, text, caption, flags);
    };
    platform::SetDialogBackend(platform::RunDialogsOnGuiThread(person));
  }
  ~PersonAtTheScreen() { platform::SetDialogBackend(scripted_); }
  std::vector<platform::DialogRecord> Shown() const { return script_.Shown(); }

 private:
  platform::ScriptedDialogs script_;
  platform::DialogBackend scripted_;
};

// A move asked for on a host's thread asks before it moves. While the question is open the
// window's timer keeps reading the manipulator: nothing waits for what the other holds.
TEST_F(ExportedWithWindow, AMoveThatAsksLeavesTheWindowServing) {
  ASSERT_EQ(QLN_MA_Initialize(0), 0);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  Window()->GetManipulator()->GetAxis(0)->SetFlagInformMove(true);
  std::atomic<int> ticks{0};
  QObject::connect(Window()->FollowTimer, &QTimer::timeout, [&ticks] { ++ticks; });
  int seen = 0;
  PersonAtTheScreen person([&] { return ticks.load() >= seen + 2; }, [&] { seen = ticks.load(); });
  OnHostThread([] {
    double targets[6] = {2.0, 0, 0, 0, 0, 0}, velocities[6] = {5, 20, 0, 0, 0, 0};
    return QLN_MA_MoveTo(targets, velocities);
  });
  EXPECT_GE(ticks.load(), seen + 2) << "the window's timer ran while the question was open";
  const auto shown = person.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Question");
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  double positions[6] = {}, velocities[6] = {};
  EXPECT_EQ(QLN_MA_ReadPos(positions, velocities), 0);
  EXPECT_EQ(positions[0], 2.0);
}

// While a remote move's question is open the move holds no axis: the GUI thread may stop every
// axis or delete one meanwhile, without waiting for the person. A stop keeps the move from
// starting anything; a deleted axis refuses the move, with a message. Either way X's controller
// never gets a target.
TEST_F(ExportedWithWindow, AMovesQuestionLeavesTheAxesFree) {
  ASSERT_EQ(QLN_MA_Initialize(0), 0);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  Manipulator* m = Window()->GetManipulator();
  m->GetAxis(0)->SetFlagInformMove(true);
  bool deleted = false;
  const struct {
    const char* name;
    std::function<void()> meanwhile;  // on the GUI thread, as the question opens
    int32_t result;
    const char* message;  // shown after the question, if any
  } cases[] = {
      {"a stop", [] { EXPECT_EQ(QLN_MA_Stop(), 0); }, KINETRA_DONE, nullptr},
      // As the setup window deletes one: its move panel first, which would read it.
      {"an axis deleted",
       [&] {
         Axis* r = m->GetAxis(1);
         Window()->GetPanels()->RemoveAxisPanel(r);
         deleted = m->DeleteAxis(r, std::chrono::seconds(5));
       },
       KINETRA_REFUSED, "The axes changed while the move waited for its confirmation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int boxes = 0;
    PersonAtTheScreen person([] { return true; }, [&] {
      if (boxes++ == 0) c.meanwhile();
    });
    EXPECT_EQ(OnHostThread([] { return LV_MoveToAxis(0, 2.0); }), c.result);
    const auto shown = person.Shown();
    ASSERT_EQ(shown.size(), c.message ? 2u : 1u);
    EXPECT_EQ(shown[0].caption, "Question");
    if (c.message) {
      EXPECT_NE(shown[1].text.find(c.message), std::string::npos) << shown[1].text;
    }
    EXPECT_EQ(rig_.sim->State(1).target, 0);
    EXPECT_FALSE(rig_.sim->State(1).moving);
  }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(LV_GetCountAxisOfManip(), 1);
}

// A remote move whose question nobody answers within the move's bound is withdrawn: its client is
// answered "not done". A Yes given afterwards starts nothing, and the person is told the move was
// withdrawn. (The Yes started nothing and said nothing.)
TEST_F(ExportedWithWindow, AYesToAWithdrawnMoveSaysSoAndStartsNothing) {
  ASSERT_EQ(QLN_MA_InitializeServer(nullptr), 0);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  Window()->GetManipulator()->GetAxis(0)->SetFlagInformMove(true);
  std::vector<uint8_t> data(48, 0);  // X to 2 mm, R where it is (0), at 5 mm/s
  for (auto [offset, value] : {std::pair<int, float>{0, 2.0f}, {24, 5.0f}, {28, 20.0f}}) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) data[offset + b] = static_cast<uint8_t>(bits >> (8 * b));
  }
  const size_t heard = rig_.sim->State(1).heard.size();
  std::future<std::vector<uint8_t>> reply;
  PersonAtTheScreen person([&] { return reply.valid() && reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           [] {});
  reply = std::async(std::launch::async, [&] {
    ui_test::RequestClient client(port_, 60000);
    return client.Ask(client.Frame(8, data));
  });
  ASSERT_TRUE(WaitFor([&] { return person.Shown().size() >= 2; }, std::chrono::seconds(90)))
      << "after the Yes nothing was said";
  EXPECT_EQ(reply.get(), (std::vector<uint8_t>{0xAA, 8, 0, 1, 1, 0, 10}));
  const auto shown = person.Shown();
  EXPECT_EQ(shown[0].caption, "Question");
  EXPECT_NE(shown[1].text.find("withdrawn"), std::string::npos) << shown[1].text;
  const auto x = rig_.sim->State(1);
  EXPECT_EQ(std::count(x.heard.begin() + static_cast<long>(heard), x.heard.end(), 'G'), 0);
  EXPECT_EQ(x.target, 0);
  EXPECT_FALSE(x.moving);
}

// The object interface's run asks the same way; meanwhile the GUI thread (a Qt host's own thread)
// can still use the interface's other operations.
TEST(ObjectInterfaceRun, ARunThatAsksLeavesTheOtherOperationsFree) {
  QsdRig rig({{"X"}});
  std::string path = rig.WriteConfiguration();
  WrapperManipulator wrapper;
  ASSERT_EQ(wrapper.LoadConfiguration(path.data()), 1);
  Manipulator* m = wrapper.GetManipulator();
  ASSERT_TRUE(WaitFor([m] { return ui_test::AllAtRest(m); }));
  m->GetAxis(0)->SetFlagInformMove(true);
  ASSERT_EQ(wrapper.SetAxisTarget(1.0, 0), 1);
  int32_t count = -1;
  PersonAtTheScreen person([] { return true; }, [&] { wrapper.GetAxesCount(&count); });
  EXPECT_EQ(OnHostThread([&wrapper] { return wrapper.RunAll(0); }), 1);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(person.Shown().size(), 1u);
  ASSERT_TRUE(WaitFor([m] { return m->GetState() == Manipulator::kAtRest && m->GetAxis(0)->GetPosition(false) == 1.0; }));
}

// The show-setup request and the remote close, served by the window's timer. The close stops the
// axes at once; it shuts the driver down in a host that passed its window and then tells that
// window once; only a host whose window says it ends the library itself (as kinetra_host's does)
// is just told, and the library goes on until that host ends it.
TEST_F(ExportedWithWindow, TheServersSetupAndCloseRequestsAreServedByTheWindowsTimer) {
  for (const bool endsLibrary : {false, true}) {
    SCOPED_TRACE(endsLibrary ? "a host that ends the library itself" : "a host that only passed its window");
    StandInSetupWindow* setup = nullptr;
    SecondaryWindows::SetSetupFactory([&setup](QWidget*) {
      auto window = std::make_unique<StandInSetupWindow>();
      setup = window.get();
      return window;
    });
    std::atomic<int> closes{0}, statusAtClose{-1};
    std::atomic<bool> movingAtClose{true};
    platform::WindowProcedure procedure;
    procedure.handler = [&, endsLibrary](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == platform::WM_CLOSE) {
        statusAtClose = QLN_MA_Status();
        movingAtClose = rig_.sim->State(1).moving;
        ++closes;
        return 0;
      }
      if (endsLibrary && m == platform::RegisterWindowMessage(kHostEndsLibraryMessage)) return kHostEndsLibraryAnswer;
      return platform::DefWindowProc(h, m, wp, lp);
    };
    HWND host = platform::CreateWindowEx(0, "Host", "host", platform::WS_POPUP, 0, 0, 1, 1, nullptr, procedure);
    ASSERT_EQ(QLN_MA_InitializeServer(host), 0);
    ASSERT_NE(setup, nullptr);
    // At rest; 2 in the second round, whose controller may still tell the first round's stop.
    ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1 || QLN_MA_Status() == 2; })) << QLN_MA_Status();

    ui_test::RequestClient client(port_);
    auto ask = [&](uint8_t command) { return OnHostThread([&] { return client.Ask(client.Frame(command)); }); };
    auto reply = ask(1);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[4], 0);
    ASSERT_TRUE(WaitFor([&] { return setup->Form()->Visible(); }));  // shown by the timer
    EXPECT_EQ(setup->refreshed, 1);
    EXPECT_EQ(setup->manipulator, Window()->GetManipulator());

    // X on its way to 90 mm at 10 mm/s: nine seconds, unless something stops it.
    OnHostThread([] {
      double targets[6] = {90.0, 0, 0, 0, 0, 0}, velocities[6] = {10, 20, 0, 0, 0, 0};
      return QLN_MA_MoveTo(targets, velocities);
    });
    ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(1).moving; }));
    reply = ask(11);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[4], 0);
    ASSERT_TRUE(WaitFor([&] { return closes.load() == 1; }));
    EXPECT_FALSE(movingAtClose.load()) << "X still drove when the host's window was told";
    if (endsLibrary) {
      EXPECT_NE(statusAtClose.load(), 3);
      EXPECT_NE(Window(), nullptr);
    } else {
      EXPECT_EQ(statusAtClose.load(), 3) << "the window was told before the library was let go";
      EXPECT_LT(rig_.sim->State(1).position, 80 * 400.0);
      EXPECT_EQ(Window(), nullptr);
      EXPECT_EQ(LV_GetCountAxisOfManip(), -1);
    }
    ASSERT_TRUE(WaitFor([] { return false; }, std::chrono::milliseconds(600)) == false);
    EXPECT_EQ(closes.load(), 1);  // exactly one
    EXPECT_EQ(ReleaseManipulatorForm(), endsLibrary ? 0 : -1);
    EXPECT_EQ(QLN_MA_Status(), 3);
    platform::DestroyWindow(host);
  }
}

// File > Exit and the window's close (the title bar, with no tray icon to bring the window back)
// hide the window and tell by one WM_CLOSE only the window the main window was made for (given to
// QLN_MA_InitializeEXE). The window given to QLN_MA_InitializeServer hears nothing of them (WM_CLOSE
// reaches it only from the remote close), unless it said that its host ends the library itself (as
// kinetra_host's does): that host alone is told of Exit, by a message of its own. The library and a
// moving axis go on meanwhile; a window nobody is told of is minimised, since no tray icon could
// bring it back once hidden.
TEST_F(ExportedWithWindow, ExitTellsOnlyTheWindowTheMainWindowWasMadeFor) {
  struct Case {
    const char* name;
    bool server;       // the window went to QLN_MA_InitializeServer, else to QLN_MA_InitializeEXE
    bool endsLibrary;  // it says its host ends the library itself
    bool exit;         // File > Exit, else the title bar
    int closes;        // WM_CLOSE it gets
    int exits;         // Exit messages it gets
  };
  const Case cases[] = {{"server host, Exit", true, false, true, 0, 0},
                        {"server host, title bar", true, false, false, 0, 0},
                        {"server host that ends the library itself, Exit", true, true, true, 0, 1},
                        {"host of QLN_MA_InitializeEXE, Exit", false, false, true, 1, 0},
                        {"host of QLN_MA_InitializeEXE, title bar", false, false, false, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> closes{0}, exits{0}, markers{0};
    const UINT marker = platform::RegisterWindowMessage("exported_window_test: everything posted before has come");
    platform::WindowProcedure procedure;
    procedure.handler = [&, c](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == platform::WM_CLOSE) {
        ++closes;
        return 0;
      }
      if (m == platform::RegisterWindowMessage(kHostExitMessage)) ++exits;
      if (m == marker) ++markers;
      if (c.endsLibrary && m == platform::RegisterWindowMessage(kHostEndsLibraryMessage)) return kHostEndsLibraryAnswer;
      return platform::DefWindowProc(h, m, wp, lp);
    };
    HWND host = platform::CreateWindowEx(0, "Host", "host", platform::WS_POPUP, 0, 0, 1, 1, nullptr, procedure);
    ASSERT_EQ(c.server ? QLN_MA_InitializeServer(host) : QLN_MA_InitializeEXE(host), 0);
    TTManipulatorForm* form = Window();
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->HasTrayIcon()) << "this platform shows no tray";
    if (c.server) {
      ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1 || QLN_MA_Status() == 2; })) << QLN_MA_Status();
      OnHostThread([] {
        double targets[6] = {90.0, 0, 0, 0, 0, 0}, velocities[6] = {10, 20, 0, 0, 0, 0};
        return QLN_MA_MoveTo(targets, velocities);
      });
      ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(1).moving; }));
    }
    form->Show();
    if (c.exit)
      form->FileExitAction->trigger();
    else
      form->close();  // as the window manager's close button asks
    // What the close posted to the host's window has come once a message posted after it has.
    platform::PostMessage(host, marker, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return markers.load() == 1; }));
    EXPECT_EQ(closes.load(), c.closes);
    EXPECT_EQ(exits.load(), c.exits);
    EXPECT_EQ(Window(), form) << "the library let its window go";
    if (c.closes + c.exits > 0) {
      EXPECT_FALSE(form->isVisible());
    } else {
      EXPECT_TRUE(form->isMinimized()) << "hidden with nothing to bring it back";
    }
    if (c.server) {
      EXPECT_EQ(LV_GetCountAxisOfManip(), 2);
      EXPECT_TRUE(rig_.sim->State(1).moving) << "Exit stopped the axes: the host decides";
      EXPECT_EQ(QLN_MA_Stop(), 0);
    }
    EXPECT_EQ(ReleaseManipulatorForm(), 0);
    platform::DestroyWindow(host);
  }
}

// While the GUI thread is held by a long task, the stop of an ending still goes out at once: the
// remote close's, and the one kinetra_host sends from its main thread on a signal (QLN_MA_Stop).
// The rest of the close waits for the GUI thread.
TEST_F(ExportedWithWindow, AnEndingsStopGoesOutWhileTheGuiThreadIsHeld) {
  for (const bool remoteClose : {true, false}) {
    SCOPED_TRACE(remoteClose ? "remote close" : "QLN_MA_Stop");
    std::atomic<int> closes{0};
    platform::WindowProcedure procedure;
    procedure.handler = [&closes](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == platform::WM_CLOSE) ++closes;
      return m == platform::WM_CLOSE ? 0 : platform::DefWindowProc(h, m, wp, lp);
    };
    HWND host = platform::CreateWindowEx(0, "Host", "host", platform::WS_POPUP, 0, 0, 1, 1, nullptr, procedure);
    ASSERT_EQ(QLN_MA_InitializeServer(host), 0);
    ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1 || QLN_MA_Status() == 2; })) << QLN_MA_Status();
    OnHostThread([] {
      double targets[6] = {90.0, 0, 0, 0, 0, 0}, velocities[6] = {10, 20, 0, 0, 0, 0};
      return QLN_MA_MoveTo(targets, velocities);
    });
    ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(1).moving; }));

    // This test runs on the GUI thread: from here until the stop is seen it serves nothing.
    ui_test::RequestClient client(port_);
    const auto asked = std::chrono::steady_clock::now();
    auto ending = std::async(std::launch::async, [&] {
      if (remoteClose) return static_cast<int>(client.Ask(client.Frame(11)).size());
      return static_cast<int>(QLN_MA_Stop());
    });
    bool moving = true;
    while (moving && std::chrono::steady_clock::now() - asked < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      moving = rig_.sim->State(1).moving;
    }
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_FALSE(moving) << "X drove on while the GUI thread was held";
    std::printf("X at rest %.2f s after the end request, the GUI thread held\n", held);
    EXPECT_EQ(ending.get(), remoteClose ? 7 : 0);
    EXPECT_EQ(closes.load(), 0);

    if (remoteClose) {
      ASSERT_TRUE(WaitFor([&] { return closes.load() == 1; })) << "the close did not go on once the GUI thread was free";
      EXPECT_EQ(Window(), nullptr);
    } else {
      EXPECT_EQ(ReleaseManipulatorForm(), 0);
    }
    platform::DestroyWindow(host);
  }
}

// The status code that kinetra.h and docs/remote-interfaces.md give a move ended by a limit switch,
// read from the shipped texts: the meaning that mentions a limit switch, in each.
int DocumentedLimitSwitchCode(const std::string& text, bool table) {
  std::vector<std::string> entries;
  if (table) {
    // "| n | meaning |" rows after the status code's heading.
    std::istringstream lines(text.substr(text.find("**The manipulator status code**")));
    for (std::string line; std::getline(lines, line) && entries.size() < 8;)
      if (line.size() > 2 && line[0] == '|' && std::isdigit(static_cast<unsigned char>(line[2]))) entries.push_back(line.substr(2));
  } else {
    // "Status code: 0 moving; 1 ...; 2 ..." in a comment.
    const size_t from = text.find("Status code:") + std::strlen("Status code:");
    std::string comment = text.substr(from, text.find("*/", from) - from);
    std::istringstream parts(comment);
    for (std::string part; std::getline(parts, part, ';');) {
      const size_t digit = part.find_first_of("0123456789");
      if (digit != std::string::npos) entries.push_back(part.substr(digit));
    }
  }
  std::string flat;
  for (const std::string& e : entries) {
    flat = e;
    // A comment's lines break anywhere: "limit\n * switch" is one phrase.
    for (const char* gap : {"\n * ", "\n"})
      for (size_t at; (at = flat.find(gap)) != std::string::npos;) flat.replace(at, std::strlen(gap), " ");
    if (flat.find("limit switch") != std::string::npos) return std::atoi(e.c_str());
  }
  return -100;
}

TEST_F(ExportedWithWindow, ALimitSwitchStopReadsTheStatusTheDocsGiveIt) {
  const std::string header = ui_test::ReadFile(std::string(ORVEX_SOURCE_DIR "/include/kinetra.h"));
  const std::string docs = ui_test::ReadFile(std::string(ORVEX_SOURCE_DIR "/docs/remote-interfaces.md"));
  const int inHeader = DocumentedLimitSwitchCode(header, false);
  const int inDocs = DocumentedLimitSwitchCode(docs, true);
  ASSERT_GE(inHeader, 0) << "kinetra.h names no status for a limit switch";
  EXPECT_EQ(inDocs, inHeader) << "the docs and the header differ";

  ASSERT_EQ(OnHostThread([] { return QLN_MA_Initialize(0); }), 0);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  // X's forward switch at 2 units (800 steps); the move asks for 10.
  ASSERT_TRUE(rig_.sim->With(1, [](qsdsim::QsdController& c) {
    c.State().hasLimits = true;
    c.State().forwardLimit = 800;
  }));
  EXPECT_EQ(OnHostThread([] { return LV_MoveToAxis(0, 10.0); }), 0);
  Axis* x = Window()->GetManipulator()->GetAxis(0);
  ASSERT_TRUE(WaitFor([&] {
    return !rig_.sim->State(1).moving && std::fabs(x->GetPosition(true) - 2.0) < 0.01 && !x->IsMoving() &&
           QLN_MA_Status() != 0;
  })) << "status " << QLN_MA_Status() << ", controller " << x->GetDriverStatus() << ", at " << x->GetPosition(true);
  EXPECT_EQ(QLN_MA_Status(), inHeader) << "a move ended by the forward limit switch; controller "
                                        << x->GetDriverStatus();
  double positions[6] = {}, velocities[6] = {};
  ASSERT_EQ(QLN_MA_ReadPos(positions, velocities), 0);
  EXPECT_NEAR(positions[0], 2.0, 0.01) << "short of its target, as the docs say";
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
