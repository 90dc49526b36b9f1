// What kinetra_host says about motion is what its controllers said, through its request server:
// a host started while a controller still runs a move (its stop left owed by a host that ended
// before the controller answered again) reads that axis as moving until the controller is at rest;
// a start no reading has come back from is never at rest; a controller that left an exchange
// unanswered reads no communication from then on, whatever it was doing.
#include <gtest/gtest.h>

#include <algorithm>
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

// X's controller takes the start of a move and then answers nothing more: X drives on, unseen.
// From the move's reply on, the status says moving (0), then no communication (4) once a reading
// of X has gone unanswered; never at rest (1) or stopped (2). A stop asked meanwhile is owed to
// X's controller: the first thing it hears when it answers again.
TEST(StartNotReadBack, AStartNoReadingCameBackFromIsNeverAtRest) {
  RemoteHost host(false, "", "", 0, 500);  // a read of a silent controller gives up after 5.5 s
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port, 10000);
  host.SilenceAfter(kX, 'G');
  const double r = host.State(kR).position / kStepsPerDegree;
  const float targets[6] = {6.0f, static_cast<float>(r)}, velocities[6] = {0.5f, 2};  // X runs 12 s
  ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u) << host.Log();
  int misread = -1;
  EXPECT_TRUE(WaitFor([&] {
    const int code = Status(client);
    if (code != 0 && code != 4 && misread == -1) misread = code;
    return code == 4;
  }, 30));
  EXPECT_EQ(misread, -1) << "X's start, never read back, was read as " << misread;
  EXPECT_FALSE(host.State(kX).heard.empty());
  EXPECT_EQ(host.State(kX).heard.back(), 'G');

  Client stopper(host.port, 10000);
  EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  EXPECT_EQ(Status(client), 4);
  const size_t heard = host.State(kX).heard.size();
  host.Silence(kX, false);
  ASSERT_TRUE(WaitFor([&] { return host.State(kX).heard.size() > heard; }));
  EXPECT_EQ(host.State(kX).heard[heard], 'H');
  EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving && Status(client) == 2; })) << Status(client);
}

// A controller that goes silent reads no communication (4) from the moment one exchange with it
// went unanswered in all its tries, whatever it was doing: not only once the poll's step (a
// second exchange of as many tries) has ended.
TEST(SilentController, ReadsNoCommunicationOnceAnExchangeWentUnanswered) {
  const struct Case {
    const char* what;
    bool stopped;
    int before;
  } cases[] = {{"at rest", false, 1}, {"stopped", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteHost host(false, "", "", 0, 500);  // 11 tries of 500 ms: each exchange takes 5.5 s to give up
    ASSERT_TRUE(host.Ready()) << host.Log();
    Client client(host.port, 10000);
    if (c.stopped) {
      const double r = host.State(kR).position / kStepsPerDegree;
      const float targets[6] = {6.0f, static_cast<float>(r)}, velocities[6] = {0.5f, 2};
      ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
      ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving; }));
      ASSERT_EQ(client.Ask(Frame(10)).size(), 7u);
    }
    ASSERT_TRUE(WaitFor([&] { return Status(client) == c.before; })) << Status(client);
    host.Silence(kX, true);
    // An exchange has at most 11 tries: once X has missed 12 frames, one went unanswered in all.
    ASSERT_TRUE(WaitFor([&] { return host.State(kX).missed.size() >= 12; }));
    EXPECT_EQ(Status(client), 4);
  }
}

// Controllers whose every reply comes after its time-out (700 ms late against 500 ms) answer
// nothing: a later try may take the reply an earlier one missed, but the status says no
// communication (4), and keeps saying it, until they answer in time again.
TEST(SilentController, RepliesAfterTheirTimeOutAreNoAnswer) {
  RemoteHost host(false, "", "", 0, 500);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port, 10000);
  host.RecordFrames(true);
  host.ReplyDelay(700ms);
  // An exchange has at most 11 tries: once X's controller has taken 12 frames since its replies
  // became late, one exchange with it is over, its reply late or missing. From then on, read again
  // after each late reply: none of them ends the silence.
  ASSERT_TRUE(WaitFor([&] {
    const auto frames = host.RecordedFrames();
    return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.address == kX; }) >= 12;
  }, 60));
  int other = -1;
  for (int i = 0; i < 12 && other == -1; ++i) {
    const uint64_t replies = host.RepliesSent();
    ASSERT_TRUE(WaitFor([&] { return host.RepliesSent() > replies; }, 30));
    if (const int code = Status(client); code != 4) other = code;
  }
  EXPECT_EQ(other, -1) << "a late reply was read as an answer: status " << other;
  host.ReplyDelay(0ms);
  EXPECT_TRUE(WaitFor([&] { return Status(client) == 1; }, 60));
}

}  // namespace
}  // namespace remote_test
