// kinetra_host on a virtual X screen, its window used as a person uses it (XTest clicks and keys),
// its controllers on the QSD simulator:
// - a controller that goes silent while its axis moves, or right after it took the start (no
//   reading has come back from it), leaves Stop within reach (the moving dialog's, the tool bar's,
//   the axis row's): pressed, the stop is owed and is the first thing the controller hears when it
//   answers again, so the axis stops short of its target;
// - a move made while a failed calibration's box is still open pauses, stops, resumes and ends as
//   any move does, and the moving dialog follows it;
// - a move found under way when the host starts is stopped by the moving dialog's Stop and stays
//   stopped on its Cancel, which resumes the window's own move beside it.
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int kRRowButtonY = 182;                          // R's row
constexpr int kXTargetX = 89, kXTargetY = 120, kRTargetY = 230;
constexpr int kDialogStopX = 106, kDialogCancelX = 155, kDialogButtonsY = 148;
constexpr const char* kMainTitle = "Manipulator - ";
constexpr const char* kDialogTitle = "Moving Dialog";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Showing(xscreen::Screen& screen, const char* title) { return screen.Find(title).has_value(); }

// What a controller heard besides its readings (status, limit switches), oldest first.
std::string Commands(const qsdsim::QsdControllerState& s) {
  std::string commands;
  for (uint8_t c : s.heard)
    if (c != 'S' && c != 'l') commands += static_cast<char>(c);
  return commands;
}

// The moving dialog's, the tool bar's or the row's Stop, clicked where it stands.
struct Door {
  const char* name;
  const char* picture;  // the end of the screen picture's name
  bool pauses;          // the moving dialog's Stop pauses the move: Cancel resumes it
  std::function<void(xscreen::Screen&, const xscreen::Window& main)> press;
};

// The main window's timer has run once more since now: it serves a request to show the setup
// window after it has followed the axes (Start/Stop, the moving dialog) on the same tick.
void OneTimerTick(RemoteHost& host, xscreen::Screen& screen) {
  Client client(host.port);
  ASSERT_EQ(client.Ask(Frame(1)).size(), 7u);
  ASSERT_TRUE(screen.WaitFor("Manipulator Setup", 30s).has_value()) << host.Log();
}

// X on its slow way across its range; X's controller goes silent while the host has seen it
// moving (the moving dialog up), or right after it took the start (no reading of X has come back
// since). Once the host knows (status 4) and its window has followed, the door's Stop is pressed:
// the stop reaches nobody and stays owed. When the controller answers again it hears the stop
// first and stands short of its target, and the window lets the dialog go; after the dialog's
// Stop (a pause) X is paused as any axis that may be moving is, and the dialog's Cancel resumes it.
TEST(StopWhileSilentOnScreen, AnAxisSilentInItsMoveKeepsStopAndAStopPressedThenIsOwed) {
  const struct Silence {
    const char* what;
    const char* picture;
    bool rightAfterStart;
  } silences[] = {{"silent while seen moving", "silent_in_motion_", false},
                  {"silent right after its start", "start_unread_", true}};
  const Door doors[] = {
      {"the moving dialog's Stop", "dialog", true,
       [](xscreen::Screen& screen, const xscreen::Window&) {
         if (auto dialog = screen.Find(kDialogTitle)) screen.Click(*dialog, kDialogStopX, kDialogButtonsY);
       }},
      {"the tool bar's Stop", "tool_bar", false,
       [](xscreen::Screen& screen, const xscreen::Window& main) {
         screen.Click(main, kToolBarFirstX, kToolBarFirstY);
       }},
      {"X's row Stop", "row", false,
       [](xscreen::Screen& screen, const xscreen::Window& main) { screen.Click(main, kRowButtonX, kXRowButtonY); }},
  };
  xscreen::Screen screen;
  for (const Silence& when : silences)
  for (const Door& door : doors) {
    SCOPED_TRACE(std::string(when.what) + ", " + door.name);
    RemoteHost host(true);
    ASSERT_GT(host.Pid(), 0);
    ASSERT_TRUE(host.Ready()) << host.Log();
    const auto main = screen.WaitFor(kMainTitle, 60s);
    ASSERT_TRUE(main.has_value()) << host.Log();
    Client client(host.port, 10000);
    if (when.rightAfterStart) host.SilenceAfter(kX, 'G');
    const float targets[6] = {9.5f, 0}, velocities[6] = {0.5f, 10};  // 19 s
    ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
    ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving; }));
    if (!when.rightAfterStart) {
      ASSERT_TRUE(screen.WaitFor(kDialogTitle, 30s).has_value());
      host.Silence(kX, true);
    }
    const auto silent = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return Status(client) == 4; }, 30));
    OneTimerTick(host, screen);
    const bool dialogKept = Showing(screen, kDialogTitle);
    xscreen::KeepPicture(screen, std::string(when.picture) + door.picture);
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
    host.RecordFrames(true);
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
    if (door.pauses) {
      ASSERT_TRUE(Showing(screen, kDialogTitle)) << "the paused move's dialog went";
      // X's controller is set up again once it answers: its counters set last ('P').
      ASSERT_TRUE(WaitFor([&] {
        const auto frames = host.RecordedFrames();
        return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.address == kX && f.command == 'P'; });
      }, 30));
      // The dialog shows Cancel once its timer has seen the pause (nothing stands there before).
      const bool resumed = WaitFor([&] {
        if (auto dialog = screen.Find(kDialogTitle)) screen.Click(*dialog, kDialogCancelX, kDialogButtonsY);
        return WaitFor([&] { return host.State(kX).moving; }, 2);
      }, 30);
      EXPECT_TRUE(resumed) << "Cancel did not resume X; status " << Status(client);
      EXPECT_EQ(client.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
    }
    // Confirmed at rest: the dialog goes.
    EXPECT_TRUE(screen.WaitGone(kDialogTitle, 30s)) << "status " << Status(client);
  }
}

// A calibration of X on its backward switch at -5 mm, which a stop breaks off: its failure box.
// It drives at 1 mm/s, as X's moves here do (X's row may show either velocity when Start is pressed).
const std::string kCalibrationKeys =
    "VisualAutoCalibration=1\r\nCalibrationVelocity=1\r\nVelocityCalibDrive=1\r\nBLSCalibration=2\r\n"
    "FVelocityLS=0.25\r\nDistanceFromRefPoint=1\r\nLSEnabled=1\r\n";
constexpr const char* kFailureTitle = "Calibration: X";

// Types a value into an edit of the main window, as a person does.
void Enter(xscreen::Screen& screen, const xscreen::Window& main, int x, int y, const std::string& value) {
  screen.Click(main, x, y);
  screen.Keys(main, {"ctrl+a"});
  screen.Type(main, value);
}

// X's calibration has failed and its box stays open, unanswered. A group move from the tool bar
// (X 8 mm at 1 mm/s, R 20 degrees), the moving dialog's Stop while X moves (a pause), a stop from a
// client: the dialog goes within a timer period. The tool bar's Start then moves X on, the
// dialog's Stop and Cancel pause and resume it, and it ends at its target with the dialog gone.
TEST(CalibrationBoxOnScreen, AMoveBesideAFailedCalibrationsOpenBoxEndsAsAnyMove) {
  xscreen::Screen screen;
  RemoteHost host(true, kCalibrationKeys);
  ASSERT_GT(host.Pid(), 0);
  host.LimitSwitches(kX, -5 * kStepsPerMm, 10 * kStepsPerMm);
  ASSERT_TRUE(host.Ready()) << host.Log();
  const auto main = screen.WaitFor(kMainTitle, 60s);
  ASSERT_TRUE(main.has_value()) << host.Log();
  Client client(host.port, 10000);
  // X's velocity 1 mm/s (a client's move to where the axes stand sets it, and X's row shows it),
  // and the group move's targets, typed into the rows before the failure box covers X's row.
  const float here[6] = {0, 0}, slow[6] = {1, 10};
  ASSERT_EQ(client.Ask(Frame(8, MoveData(here, slow))).size(), 7u);
  Enter(screen, *main, kXTargetX, kXTargetY, "8");
  Enter(screen, *main, kXTargetX, kRTargetY, "20");

  // Setup > Calibration, X's Auto (again while X does not drive: a window may take its first click
  // before its layout); a client's stop breaks the drive toward the switch off.
  bool driving = false;
  for (int attempt = 0; attempt < 5 && !driving; ++attempt) {
    auto calibration = screen.Find("Calibration Axis");
    if (!calibration) {
      screen.Keys(*main, {"Alt_L", "Right", "Right", "Right", "Down", "Return"});
      calibration = screen.WaitFor("Calibration Axis", 10s);
      if (!calibration) continue;
    }
    screen.Click(*calibration, 278, 19);  // X's Auto
    driving = WaitFor([&] { return host.State(kX).moving && host.State(kX).velocity < 0; }, attempt == 0 ? 5 : 20);
  }
  ASSERT_TRUE(driving) << host.Log();
  EXPECT_EQ(client.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  ASSERT_TRUE(screen.WaitFor(kFailureTitle, 30s).has_value()) << host.Log();
  ASSERT_TRUE(WaitFor([&] { return !host.State(kX).moving && Status(client) != 0; }));

  // The group move, paused by the dialog's Stop, then stopped by a client.
  // X is held where it stands until its second move has been paused and resumed: each step below
  // waits for what the simulated controller holds, however slow this machine is.
  const auto hold = [&](bool held) { host.Change(kX, [&](qsdsim::QsdControllerState& s) { s.held = held; }); };
  // The dialog is mapped before it shows its Stop (it opens "Loading ..." while the move is sent):
  // Stop is pressed again until X rests. Once X is paused no button stands there (Abort and Cancel
  // flank that place), so a press after the pause reaches nothing.
  const auto pressStopUntilXRests = [&] {
    return WaitFor([&] {
      if (auto d = screen.Find(kDialogTitle)) screen.Click(*d, kDialogStopX, kDialogButtonsY);
      return WaitFor([&] { return !host.State(kX).moving; }, 2);
    }, 30);
  };
  screen.Click(*main, kToolBarFirstX, kToolBarFirstY);
  ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving && host.State(kX).velocity > 0; }, 30)) << host.Log();
  hold(true);
  auto dialog = screen.WaitFor(kDialogTitle, 30s);
  ASSERT_TRUE(dialog.has_value());
  ASSERT_TRUE(pressStopUntilXRests());
  // From its pause on, X is sent nothing that drives it: the client's stop ends the paused move.
  host.Change(kX, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
  EXPECT_EQ(client.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  const auto stopped = Clock::now();
  const bool gone = screen.WaitGone(kDialogTitle, 10s);
  const double goneAfter = Seconds(Clock::now() - stopped);
  xscreen::KeepPicture(screen, "calibration_box_after_stop");
  std::printf("[ figure ] after a pause and a client's stop: dialog %s (%.2f s)\n", gone ? "gone" : "still up", goneAfter);
  EXPECT_TRUE(gone) << "the moving dialog stays after the stop";
  if (!gone) {
    if ((dialog = screen.Find(kDialogTitle))) screen.Click(*dialog, kDialogCancelX, kDialogButtonsY);
    EXPECT_TRUE(screen.WaitGone(kDialogTitle, 10s)) << "nor does Cancel close it";
  }
  EXPECT_TRUE(Showing(screen, kFailureTitle));
  const auto paused = host.State(kX);
  std::printf("[ figure ] X paused at %.3f mm\n", paused.position / kStepsPerMm);
  ASSERT_EQ(Commands(paused).find('G'), std::string::npos)
      << "X was sent on after its pause and the client's stop; X heard " << Commands(paused);

  // Start moves X on; paused and resumed by the dialog, it ends at its target and the dialog goes.
  host.Change(kX, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
  screen.Click(*main, kToolBarFirstX, kToolBarFirstY);
  EXPECT_TRUE(WaitFor([&] { return host.State(kX).moving; }, 30))
      << "Start sent X nothing; X heard " << Commands(host.State(kX));
  ASSERT_TRUE((dialog = screen.WaitFor(kDialogTitle, 30s)).has_value());
  EXPECT_TRUE(pressStopUntilXRests());
  screen.Click(*dialog, kDialogCancelX, kDialogButtonsY);
  EXPECT_TRUE(WaitFor([&] { return host.State(kX).moving; }, 30)) << "Cancel did not resume X";
  hold(false);
  EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 30));
  const auto ended = Clock::now();
  EXPECT_TRUE(screen.WaitGone(kDialogTitle, 10s)) << "the moving dialog stays after the move ended";
  std::printf("[ figure ] resumed move ended at %.3f mm; dialog gone %.2f s later\n",
              host.State(kX).position / kStepsPerMm, Seconds(Clock::now() - ended));
  EXPECT_NEAR(host.State(kX).position / kStepsPerMm, 8.0, 1 / kStepsPerMm) << "X heard " << Commands(host.State(kX));
  EXPECT_EQ(Status(client), 1);  // at rest
  EXPECT_TRUE(Showing(screen, kFailureTitle));  // still unanswered throughout
}

// X found driving when kinetra_host starts: a program before it sent X's controller toward 9 mm,
// a target no window here shows (X is held on its way: it reads moving until stopped). R moved
// from its row, held on its way too. The moving dialog's Stop stops both; its Cancel resumes R's
// move and sends X nothing: X stays stopped where it was.
TEST(FoundMoveOnScreen, CancelAfterAPauseResumesTheWindowsMoveAndLeavesAMoveFoundUnderWayStopped) {
  xscreen::Screen screen;
  RemoteHost host(true, "", "", 0, 250, [](RemoteHost& h) {
    h.Change(kX, [](qsdsim::QsdControllerState& s) { s.held = true; });
    h.Drive(kX, static_cast<int32_t>(9 * kStepsPerMm));
  });
  ASSERT_GT(host.Pid(), 0);
  const auto main = screen.WaitFor(kMainTitle, 60s);
  ASSERT_TRUE(main.has_value()) << host.Log();
  Client client(host.port, 10000);
  ASSERT_TRUE(WaitFor([&] { return Status(client) == 0; }, 30)) << "X was not read moving";
  auto dialog = screen.WaitFor(kDialogTitle, 30s);
  ASSERT_TRUE(dialog.has_value());

  host.Change(kR, [](qsdsim::QsdControllerState& s) { s.held = true; });
  Enter(screen, *main, kXTargetX, kRTargetY, "20");
  screen.Click(*main, kRowButtonX, kRRowButtonY);
  ASSERT_TRUE(WaitFor([&] { return host.State(kR).moving; }, 30)) << "R's Move started nothing";
  // The dialog's Stop, again until both rest: once they are stopped no button stands at its place.
  ASSERT_TRUE(WaitFor([&] {
    if (auto d = screen.Find(kDialogTitle)) screen.Click(*d, kDialogStopX, kDialogButtonsY);
    return WaitFor([&] { return !host.State(kX).moving && !host.State(kR).moving; }, 2);
  }, 30));
  xscreen::KeepPicture(screen, "found_move_paused");

  host.Change(kX, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
  ASSERT_TRUE((dialog = screen.Find(kDialogTitle)).has_value()) << "the dialog closed with R's move paused";
  screen.Click(*dialog, kDialogCancelX, kDialogButtonsY);
  // The resume starts the paused moves in axis order: X's start, had it one, went out before R's.
  ASSERT_TRUE(WaitFor([&] { return host.State(kR).moving; }, 30)) << "Cancel did not resume R";
  const auto x = host.State(kX);
  std::printf("[ figure ] after Cancel: X %s, heard \"%s\"\n", x.moving ? "moving" : "at rest", Commands(x).c_str());
  EXPECT_FALSE(x.moving) << "Cancel sent X on to the target it was found driving toward";
  EXPECT_EQ(Commands(x).find('G'), std::string::npos) << "X heard " << Commands(x);

  host.Change(kR, [](qsdsim::QsdControllerState& s) { s.held = false; });
  EXPECT_TRUE(WaitFor([&] { return !host.State(kR).moving; }, 30));
  EXPECT_TRUE(screen.WaitGone(kDialogTitle, 10s)) << "the moving dialog stays after R's move ended";
  EXPECT_FALSE(host.State(kX).moving);
}

}  // namespace
}  // namespace remote_test
