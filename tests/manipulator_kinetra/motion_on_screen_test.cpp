// kinetra_host on a virtual X screen, its window used as a person uses it (XTest clicks and keys),
// its controllers on the QSD simulator:
// a controller that goes silent while its axis moves leaves Stop within reach (the moving dialog's,
// the tool bar's, the axis row's): pressed, the stop is owed and is the first thing the controller
// hears when it answers again, so the axis stops short of its target.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "remote_host.h"
#include "x_screen.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where things are in the main window (333 x 280 with the two axes' rows), and in the moving
// dialog (213 x 176).
constexpr int kToolBarFirstX = 15, kToolBarFirstY = 39;  // Start, or Stop in its place
constexpr int kRowButtonX = 293, kXRowButtonY = 72;      // X's row: Stop, or Move in its place
constexpr int kDialogStopX = 106, kDialogButtonsY = 148;
constexpr const char* kMainTitle = "Manipulator - ";
constexpr const char* kDialogTitle = "Moving Dialog";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Picture(xscreen::Screen& screen, const std::string& name) {
  const char* folder = std::getenv("ORVEX_SCREENSHOTS");
  if (folder == nullptr) return;
  fs::create_directories(folder);
  screen.Grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

bool Showing(xscreen::Screen& screen, const char* title) { return screen.Find(title).has_value(); }

// The moving dialog's, the tool bar's or the row's Stop, clicked where it stands.
struct Door {
  const char* name;
  const char* picture;
  std::function<void(xscreen::Screen&, const xscreen::Window& main)> press;
};

// The main window's timer has run once more since now: it serves a request to show the setup
// window after it has followed the axes (Start/Stop, the moving dialog) on the same tick.
void OneTimerTick(RemoteHost& host, xscreen::Screen& screen) {
  Client client(host.port);
  ASSERT_EQ(client.Ask(Frame(1)).size(), 7u);
  ASSERT_TRUE(screen.WaitFor("Manipulator Setup", 30s).has_value()) << host.Log();
}

// X on its slow way across its range, the moving dialog up; then X's controller goes silent, and
// once the host knows (status 4) and its window has followed, the door's Stop is pressed: the stop
// reaches nobody and stays owed. When the controller answers again it hears the stop first and
// stands short of its target, and the window lets the dialog go.
TEST(StopWhileSilentOnScreen, AnAxisSilentInItsMoveKeepsStopAndAStopPressedThenIsOwed) {
  const Door doors[] = {
      {"the moving dialog's Stop", "silent_in_motion_dialog",
       [](xscreen::Screen& screen, const xscreen::Window&) {
         if (auto dialog = screen.Find(kDialogTitle)) screen.Click(*dialog, kDialogStopX, kDialogButtonsY);
       }},
      {"the tool bar's Stop", "silent_in_motion_tool_bar",
       [](xscreen::Screen& screen, const xscreen::Window& main) {
         screen.Click(main, kToolBarFirstX, kToolBarFirstY);
       }},
      {"X's row Stop", "silent_in_motion_row",
       [](xscreen::Screen& screen, const xscreen::Window& main) { screen.Click(main, kRowButtonX, kXRowButtonY); }},
  };
  xscreen::Screen screen;
  for (const Door& door : doors) {
    SCOPED_TRACE(door.name);
    RemoteHost host(true);
    ASSERT_GT(host.Pid(), 0);
    ASSERT_TRUE(host.Ready()) << host.Log();
    const auto main = screen.WaitFor(kMainTitle, 60s);
    ASSERT_TRUE(main.has_value()) << host.Log();
    Client client(host.port, 10000);
    const float targets[6] = {9.5f, 0}, velocities[6] = {0.5f, 10};  // 19 s
    ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
    ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving; }));
    ASSERT_TRUE(screen.WaitFor(kDialogTitle, 30s).has_value());

    host.Silence(kX, true);
    const auto silent = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return Status(client) == 4; }, 30));
    OneTimerTick(host, screen);
    const bool dialogKept = Showing(screen, kDialogTitle);
    Picture(screen, door.picture);
    EXPECT_TRUE(dialogKept) << "the moving dialog closed " << Seconds(Clock::now() - silent)
                            << " s into the silence, X still moving";

    door.press(screen, *main);
    // The stop went to the silent controller and is owed: the poll sends nothing else (the last two
    // commands X missed are stops; a reading under way when it was pressed is over).
    const bool owed = WaitFor([&] {
      const auto missed = host.State(kX).missed;
      return missed.size() >= 2 && missed.back() == 'H' && missed[missed.size() - 2] == 'H' &&
             !host.HasThread("Stop X");
    }, 20);
    EXPECT_TRUE(owed) << "no stop went to X";
    if (!owed) continue;
    ASSERT_TRUE(host.State(kX).moving) << "X reached its target while the test waited";

    host.Change(kX, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
    const auto back = Clock::now();
    host.Silence(kX, false);
    EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 30));
    const auto x = host.State(kX);
    const double shortOfTarget = targets[0] - x.position / kStepsPerMm;
    std::printf("[ figure ] %s: dialog %s after the silence was known; X at rest %.2f s after it answered, %.2f mm "
                "short of its target\n",
                door.name, dialogKept ? "kept" : "closed", Seconds(Clock::now() - back), shortOfTarget);
    ASSERT_FALSE(x.heard.empty());
    EXPECT_EQ(x.heard.front(), 'H') << "X heard " << std::string(x.heard.begin(), x.heard.end());
    EXPECT_GT(shortOfTarget, 2.0) << "X drove on to its target";
    // Confirmed at rest: the dialog goes.
    EXPECT_TRUE(screen.WaitGone(kDialogTitle, 30s));
  }
}

}  // namespace
}  // namespace remote_test
