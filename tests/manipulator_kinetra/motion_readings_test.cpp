// What kinetra_host says about motion is what its controllers said: a host started while a
// controller still runs a move (its stop left owed by a host that ended before the controller
// answered again) reads that axis as moving, through its request server, until the controller is
// at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "remote_host.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// X and R on their slow ways, R's controller silent, a client's stop (X stops, R's stays owed) and
// the host ended by SIGTERM, naming R. A second host on the same files finds R still moving once
// its controller answers again: its status says moving (0) while R runs, never stopped (2) or at
// rest (1), whatever X (stopped by the first host) says of itself.
TEST(FreshHost, AControllerFoundMovingReadsAsMovingUntilItIsAtRest) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  {
    Client client(host.port);
    // X 8 mm at 2 mm/s, R 40 degrees at 2 degrees/s: R runs 20 s.
    const double r = host.State(kR).position / kStepsPerDegree;
    const float targets[6] = {8.0f, static_cast<float>(std::fmod(r + 40, 360))}, velocities[6] = {2, 2};
    ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
    ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving && host.State(kR).moving; }));
    host.Silence(kR, true);
    Client stopper(host.port, 10000);
    EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
    ASSERT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 10));
  }
  const int ended = host.Stop();
  ASSERT_TRUE(WIFEXITED(ended)) << host.Log();
  EXPECT_NE(host.Log().find("axis R did not confirm it stopped"), std::string::npos) << host.Log();
  ASSERT_TRUE(host.State(kR).moving);

  const fs::path log = host.Dir() / "second.log";
  const pid_t second = host.SpawnAnother(log);
  ASSERT_GT(second, 0);
  Client client(host.port, 10000);
  // The second host answers (R still silent: no communication).
  ASSERT_TRUE(WaitFor([&] { return Status(client) == 4; }));
  const auto back = Clock::now();
  host.Silence(kR, false);
  int misread = -1;
  double misreadAt = 0;
  int reads = 0;
  WaitFor([&] {
    const int code = Status(client);  // the status first, the controller afterwards
    const bool moving = host.State(kR).moving;
    if (moving && code != 0 && code != 4 && misread == -1) {
      misread = code;
      misreadAt = Seconds(Clock::now() - back);
    }
    if (moving && code == 0) ++reads;
    return !moving;
  }, 60);
  std::printf("[ figure ] R moving after it answered again: %d readings of 0; first other reading %d at %.2f s\n", reads,
              misread, misreadAt);
  EXPECT_FALSE(host.State(kR).moving);
  EXPECT_EQ(misread, -1) << "read " << misread << " while R moved, " << misreadAt << " s after it answered";
  EXPECT_GT(reads, 0);
  ::kill(second, SIGTERM);
  int status = 0;
  ::waitpid(second, &status, 0);
}

}  // namespace
}  // namespace remote_test
