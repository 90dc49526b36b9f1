// kinetra_host on a virtual X screen, driven as its user drives it: X's controller goes silent
// while X moves, a ZeroMQ client stops the axes (X's controller hears none of it: the stop is owed
// to it), and the user types another address into X's Motor page of the setup window (advanced
// mode) and leaves the field by Tab, as one does when a row says "No Communication". The change is
// refused with a message, nothing is said to the controller at the address typed, and when X's
// controller answers again the stop is the first thing it hears: X stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "remote_host.h"
#include "x_screen.h"

namespace remote_test {
namespace {

using namespace std::chrono_literals;

// Places in the setup window of kinetra_host on this screen (window coordinates).
constexpr int kAdvancedX = 416, kAdvancedY = 30;          // the tool bar's Advanced
constexpr int kAxisXInTreeX = 115, kAxisXInTreeY = 97;    // X in the axes tree
constexpr int kMotorTabX = 317, kMotorTabY = 68;          // the Motor page's tab
constexpr int kAddressFieldX = 321, kAddressFieldY = 264;  // the QSD page's Address
constexpr int kOther = 3;                                   // a controller no axis names

TEST(OwedStopOnScreen, AnAddressTypedWhileAStopIsOwedIsRefusedAndTheStopReachesItsController) {
  RemoteHost host(true);
  ASSERT_GT(host.Pid(), 0);
  host.AddController(kOther);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port);
  xscreen::Screen screen;

  // X on a long, slow way (R where it is); X's controller goes silent; a client's stop.
  const float targets[6] = {9.5f, 0}, velocities[6] = {0.2f, 10};
  ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
  ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving; })) << host.Log();
  host.Silence(kX, true);
  EXPECT_EQ(client.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  // The stop's re-sends are over and it is owed: X's poll sends it, and only it, again and again.
  ASSERT_TRUE(WaitFor([&] { return !host.HasThread("Stop X"); }, 30));
  const size_t missedBefore = host.State(kX).missed.size();
  ASSERT_TRUE(WaitFor([&] {
    const auto missed = host.State(kX).missed;
    return missed.size() >= missedBefore + 2 && missed.back() == 'H' && missed[missed.size() - 2] == 'H';
  })) << "the stop is not owed to X's controller";
  ASSERT_TRUE(host.State(kX).moving);

  // The setup window, its advanced mode (the question answered Yes by Return), X's Motor page.
  ASSERT_EQ(client.Ask(Frame(1)).size(), 7u);
  auto setup = screen.WaitFor("Manipulator Setup", 60s);
  ASSERT_TRUE(setup.has_value()) << host.Log();
  bool advanced = false;
  for (int attempt = 0; attempt < 5 && !advanced; ++attempt) {
    screen.Click(*setup, kAdvancedX, kAdvancedY);
    advanced = screen.WaitFor("orvex", 5s).has_value();
  }
  ASSERT_TRUE(advanced) << "no advanced-mode question";
  screen.Keys(*screen.Find("orvex"), {"Return"});
  ASSERT_TRUE(screen.WaitGone("orvex", 30s));
  // A window may take its first click before its layout: clicked again while it has not widened.
  bool widened = false;
  for (int attempt = 0; attempt < 5 && !widened; ++attempt) {
    screen.Click(*setup, kAxisXInTreeX, kAxisXInTreeY);
    widened = WaitFor([&] { return (setup = screen.Find("Manipulator Setup")) && setup->width > 700; }, 5);
  }
  ASSERT_TRUE(widened) << host.Log();
  // The Motor page holds the controller page, wider than the User page: the window widens again.
  const int userWidth = setup->width;
  bool motorPage = false;
  for (int attempt = 0; attempt < 5 && !motorPage; ++attempt) {
    screen.Click(*setup, kMotorTabX, kMotorTabY);
    motorPage = WaitFor([&] { return (setup = screen.Find("Manipulator Setup")) && setup->width > userWidth; }, 5);
  }
  ASSERT_TRUE(motorPage) << "the Motor page did not show";
  host.Change(kOther, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
  std::optional<xscreen::Window> box;
  for (int attempt = 0; attempt < 5 && !box; ++attempt) {
    screen.Click(*setup, kAddressFieldX, kAddressFieldY);
    screen.Keys(*setup, {"ctrl+a"});
    screen.Type(*setup, "3");
    screen.Keys(*setup, {"Tab"});
    box = screen.WaitFor("Error", 10s);
  }
  ASSERT_TRUE(box.has_value()) << "the address was taken without a word\n" << host.Log();
  WaitFor([&] { return xscreen::RedPixels(screen.Grab(*box)) > 50; }, 10);  // drawn: its error mark
  xscreen::KeepPicture(screen, "owed_stop_address_refused");
  screen.Keys(*box, {"Return"});
  EXPECT_TRUE(screen.WaitGone("Error", 30s));

  // X's controller answers again: the stop first, and it stands; the other controller heard nothing.
  host.Change(kX, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
  const double travelled = host.State(kX).travelled;
  const auto back = std::chrono::steady_clock::now();
  host.Silence(kX, false);
  ASSERT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 30)) << host.Log();
  const auto x = host.State(kX);
  std::printf("[ figure ] X at rest %.0f ms after its controller answered again, %.3f mm on\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count(),
              (x.travelled - travelled) / kStepsPerMm);
  ASSERT_FALSE(x.heard.empty());
  EXPECT_EQ(x.heard.front(), 'H') << "X's controller heard "
                                   << std::string(x.heard.begin(), x.heard.begin() + std::min<size_t>(x.heard.size(), 40));
  EXPECT_LT(x.travelled - travelled, kStepsPerMm);  // it stopped where it was, 0.2 mm/s
  EXPECT_TRUE(host.State(kOther).heard.empty()) << "the controller at the address typed was spoken to";
  EXPECT_TRUE(WaitFor([&] { return Status(client) == 2; }));  // stopped, now that X has confirmed
  const int status = host.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << host.Log();
}

}  // namespace
}  // namespace remote_test
