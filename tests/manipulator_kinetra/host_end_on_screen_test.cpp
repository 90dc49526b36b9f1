// kinetra_host on a virtual X screen, its calibration started by a user (the calibration window's
// Auto) and the host ended with SIGTERM while the calibration runs: the calibration's failure
// message, which the stop sets off, is answered without a person, and the host exits 0 within its
// bounded stop wait, in each phase of the calibration.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "remote_host.h"
#include "x_screen.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// X calibrated on its backward switch at -5 mm: it drives there at 5 mm/s, and the controller
// backs off 2 mm at 0.25 mm/s (eight seconds) before the slow drive back onto the switch.
constexpr const char* kCalibrationKeys =
    "LSEnabled=1\r\nVisualAutoCalibration=1\r\nCalibrationVelocity=5\r\nVelocityCalibDrive=2\r\n"
    "BLSCalibration=2\r\nFVelocityLS=0.25\r\nDistanceFromRefPoint=1\r\n";

// Opens the calibration window (Setup > Calibration, the fourth menu's first item) and presses
// X's Auto, again while X does not move (a window may take its first click before its layout).
bool StartCalibration(xscreen::Screen& screen, RemoteHost& host) {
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
    if (WaitFor([&] { return host.State(kX).moving; }, 5)) return true;
  }
  return false;
}

TEST(HostEndOnScreen, SigtermDuringACalibrationEndsTheHostWithinItsStopWait) {
  struct Phase {
    const char* name;
    bool (*reached)(const qsdsim::QsdControllerState&);
  };
  const Phase phases[] = {
      {"driving toward the switch",
       [](const qsdsim::QsdControllerState& x) { return x.moving && !x.backingOff && x.velocity < 0; }},
      {"backing off the switch", [](const qsdsim::QsdControllerState& x) { return x.backingOff; }},
  };
  xscreen::Screen screen;
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    RemoteHost host(true, kCalibrationKeys);
    ASSERT_GT(host.Pid(), 0);
    host.Change(kX, [](qsdsim::QsdControllerState& x) {
      x.hasLimits = true;
      x.backwardLimit = -5 * kStepsPerMm;
      x.forwardLimit = 10 * kStepsPerMm;
    });
    ASSERT_TRUE(host.Ready()) << host.Log();
    ASSERT_TRUE(StartCalibration(screen, host)) << host.Log();
    ASSERT_TRUE(WaitFor([&] { return phase.reached(host.State(kX)); })) << host.Log();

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
    EXPECT_NE(host.Log().find("[MessageBox] Calibration: X: "), std::string::npos)
        << "the calibration's message was not answered as closed\n" << host.Log();
  }
}

}  // namespace
}  // namespace remote_test
