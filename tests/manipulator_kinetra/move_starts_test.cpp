// What a remote move of every axis answers, read against what the controllers heard: through
// kinetra_host's request server (a ZeroMQ client), its axes on QSD controllers of one line. "Done"
// says every axis the move asked for has been started; a slow line delays that answer but never
// cuts the starts short, and an axis whose controller does not take its start is named and makes
// the answer "not done".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "remote_host.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;

const Bytes kDone = {0xAA, 8, 0, 1, 0, 0, 9}, kNotDone = {0xAA, 8, 0, 1, 1, 0, 10};

// The controllers forget what they heard so far.
void ForgetHeard(RemoteHost& host, int axes) {
  for (int a = 1; a <= axes; ++a) host.Change(a, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
}

// The axes whose controllers have heard a start since they forgot.
std::string Started(RemoteHost& host, int axes) {
  std::string names;
  for (int a = 1; a <= axes; ++a) {
    const auto heard = host.State(a).heard;
    if (std::find(heard.begin(), heard.end(), 'G') != heard.end()) names += RemoteHost::AxisName(a - 1);
  }
  return names;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Six axes on one line whose controllers each take 1.2 s to answer a start: the move's six starts
// take longer than the 5 s a move's reply is otherwise due in. The reply waits for them: "done"
// comes once all six have been started, and every axis reaches its target. (It was "done" at 5 s
// with three or four started; the others never started.)
TEST(MoveStarts, EveryAxisOfAMoveIsStartedHoweverLongItsStartsTake) {
  constexpr int kAxes = 6;
  RemoteHost host(false, "", "", kAxes - 2, 2000);  // X, R, Y, Z, W, V
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  for (int a = 1; a <= kAxes; ++a) host.Change(a, [](qsdsim::QsdControllerState& s) { s.slowReplyMs['G'] = 1200; });
  ForgetHeard(host, kAxes);
  Client mover(host.port, 120000);
  const float targets[6] = {5, 20, 5, 5, 5, 5}, velocities[6] = {10, 10, 10, 10, 10, 10};
  const auto asked = Clock::now();
  const Bytes reply = mover.Ask(Frame(8, MoveData(targets, velocities)));
  const std::string atReply = Started(host, kAxes);
  std::printf("[ figure ] answered %s after %.2f s; started by then: %s\n", reply == kDone ? "done" : "not done",
              Seconds(Clock::now() - asked), atReply.c_str());
  EXPECT_EQ(reply, kDone);
  EXPECT_EQ(atReply, "XRYZWV");
  for (int a = 1; a <= kAxes; ++a) host.Change(a, [](qsdsim::QsdControllerState& s) { s.slowReplyMs.clear(); });
  Client watcher(host.port);
  EXPECT_TRUE(WaitFor([&] {
    for (int a = 1; a <= kAxes; ++a) {
      const auto s = host.State(a);
      const double steps = targets[a - 1] * (a == 2 ? kStepsPerDegree : kStepsPerMm);
      if (s.moving || std::fabs(s.position - steps) > 1) return false;
    }
    return Status(watcher) == 1;
  })) << "started: " << Started(host, kAxes);
}

// X, R, Y, Z on one line; Y's controller does not hear its start (X and R are started before it, Z
// after). Y's start is tried as long as any command is (11 tries of 500 ms, beyond the move's 5 s):
// Z is started all the same, the failure is reported with the controller's code, and the move is
// answered "not done". (It was "done" although Y never moved, and Z never got its start.)
TEST(MoveStarts, AnAxisWhoseControllerDoesNotTakeItsStartMakesTheMoveNotDone) {
  constexpr int kAxes = 4, kY = 3;
  RemoteHost host(false, "", "", kAxes - 2, 500);  // X, R, Y, Z
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  host.Change(kY, [](qsdsim::QsdControllerState& s) { s.unheard = {'G'}; });
  ForgetHeard(host, kAxes);
  Client mover(host.port, 120000);
  const float targets[6] = {5, 20, 5, 5}, velocities[6] = {10, 10, 10, 10};
  const auto asked = Clock::now();
  const Bytes reply = mover.Ask(Frame(8, MoveData(targets, velocities)));
  const std::string atReply = Started(host, kAxes);
  std::printf("[ figure ] answered %s after %.2f s; started by then: %s\n", reply == kDone ? "done" : "not done",
              Seconds(Clock::now() - asked), atReply.c_str());
  EXPECT_EQ(reply, kNotDone);
  EXPECT_EQ(atReply, "XRZ");
  EXPECT_TRUE(WaitFor([&] { return host.Log().find("Can't start axis Y: No Answer") != std::string::npos; }, 10))
      << host.Log();
  EXPECT_TRUE(WaitFor([&] { return !host.State(4).moving && std::fabs(host.State(4).position - 5 * kStepsPerMm) < 1; }));
  EXPECT_FALSE(host.State(kY).moving);
}

}  // namespace
}  // namespace remote_test
