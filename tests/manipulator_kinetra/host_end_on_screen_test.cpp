// kinetra_host on a virtual X screen, its calibration started by a user (the calibration window's
// Auto) and the host ended with SIGTERM while the calibration runs: the calibration's messages
// (the failure the stop sets off, or one open already) are answered without a person, and the host
// exits 0 within its bounded stop wait, in each phase of the calibration.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "remote_host.h"
#include "x_screen.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// X calibrated on its backward switch at -5 mm: it drives there at 5 mm/s, and the controller
// backs off 2 mm at 0.25 mm/s (eight seconds) before the slow drive back onto the switch.
const std::string kCalibrationKeys =
    "VisualAutoCalibration=1\r\nCalibrationVelocity=5\r\nVelocityCalibDrive=2\r\nBLSCalibration=2\r\n"
    "FVelocityLS=0.25\r\nDistanceFromRefPoint=1\r\n";
// The message the calibration asks for once its axis is stopped under it.
constexpr const char* kFailureAnswered = "[MessageBox] Calibration: X: An unexpected problem";

// A phase of the calibration, and whether it has come: what the controller does, or the message
// the calibration shows on the screen.
struct Phase {
  const char* name;
  std::string keys;  // of X
  std::function<bool(RemoteHost&, xscreen::Screen&)> reached;
  std::string logged;  // what the host's log then shows: a message answered without being shown
};

// Opens the calibration window (Setup > Calibration, the fourth menu's first item) and presses
// X's Auto, again while the phase has not come (a window may take its first click before its
// layout).
bool RunUntil(const Phase& phase, xscreen::Screen& screen, RemoteHost& host) {
  const auto main = screen.WaitFor("Manipulator", 60s);
  if (!main) return false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto calibration = screen.Find("Calibration Axis");
    if (!calibration) {
      screen.Keys(*main, {"Alt_L", "Right", "Right", "Right", "Down", "Return"});
      calibration = screen.WaitFor("Calibration Axis", 10s);
      if (!calibration) continue;
    }
    screen.Click(*calibration, 278, 19);  // X's row: Auto
    if (WaitFor([&] { return phase.reached(host, screen); }, attempt == 0 ? 5 : 20)) return true;
  }
  return false;
}

TEST(HostEndOnScreen, SigtermDuringACalibrationEndsTheHostWithinItsStopWait) {
  const Phase phases[] = {
      {"driving toward the switch", kCalibrationKeys + "LSEnabled=1\r\n",
       [](RemoteHost& host, xscreen::Screen&) {
         const auto x = host.State(kX);
         return x.moving && !x.backingOff && x.velocity < 0;
       },
       kFailureAnswered},
      {"backing off the switch", kCalibrationKeys + "LSEnabled=1\r\n",
       [](RemoteHost& host, xscreen::Screen&) { return host.State(kX).backingOff; }, kFailureAnswered},
      // With X's limit switches off the calibration refuses at once, in a message from its thread
      // that stays open on the screen.
      {"showing its refusal", kCalibrationKeys + "LSEnabled=0\r\n",
       [](RemoteHost&, xscreen::Screen& screen) { return screen.Find("Calibration: Axis X").has_value(); }, ""},
  };
  xscreen::Screen screen;
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    RemoteHost host(true, phase.keys);
    ASSERT_GT(host.Pid(), 0);
    host.LimitSwitches(kX, -5 * kStepsPerMm, 10 * kStepsPerMm);
    ASSERT_TRUE(host.Ready()) << host.Log();
    ASSERT_TRUE(RunUntil(phase, screen, host)) << host.Log();

    const auto signalled = Clock::now();
    ::kill(host.Pid(), SIGTERM);
    const int status = host.WaitEnded(30);
    const double took = std::chrono::duration<double>(Clock::now() - signalled).count();
    ASSERT_NE(status, -1) << "still running 30 s after SIGTERM\n" << host.Log();
    ASSERT_TRUE(WIFEXITED(status)) << host.Log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << host.Log();
    std::printf("SIGTERM while %s: exit %d after %.2f s\n", phase.name, WEXITSTATUS(status), took);
    // The host's stop wait is 3 s; a message that waited for a person would hold it far longer.
    EXPECT_LT(took, 10.0) << host.Log();
    EXPECT_FALSE(host.State(kX).moving);
    EXPECT_NE(host.Log().find(phase.logged), std::string::npos) << host.Log();
  }
}

}  // namespace
}  // namespace remote_test
