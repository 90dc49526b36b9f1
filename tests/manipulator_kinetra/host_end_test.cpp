// How kinetra_host ends, seen from outside: SIGTERM, SIGHUP or the remote close while two axes move
// leaves both controllers at rest before the host is gone; with silent controllers the end waits
// for their confirmations together, within one bound; a second host on a configuration or a port
// already in use says what holds it and ends at once, touching no controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "remote_host.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;

// The wait status of pid once it has ended, -1 when it did not end within seconds.
int Ended(pid_t pid, int seconds) {
  int status = -1;
  if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return -1;
  return status;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

enum class End { kSigterm, kSighup, kRemoteClose };

const char* Name(End end) {
  switch (end) {
    case End::kSigterm: return "SIGTERM";
    case End::kSighup: return "SIGHUP";
    case End::kRemoteClose: return "remote close";
  }
  return "";
}

// SIGTERM, SIGHUP (a closed terminal), and a client's remote close (which kinetra_host's window is
// told of, since it says it ends the library itself): each way both moving axes are at rest before
// the host is gone, and it exits 0.
TEST(HostEnd, ASignalOrTheRemoteCloseStopsBothMovingAxesBeforeTheHostEnds) {
  for (const End end : {End::kSigterm, End::kSighup, End::kRemoteClose}) {
    const bool remoteClose = end == End::kRemoteClose;
    SCOPED_TRACE(Name(end));
    RemoteHost host;
    ASSERT_GT(host.Pid(), 0);
    ASSERT_TRUE(host.Ready()) << host.Log();
    Client client(host.port);
    // X to 10 mm at 1 mm/s and R to 300 degrees at 10 degrees/s: each runs for many seconds.
    const float targets[6] = {10, 300}, velocities[6] = {1, 10};
    ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
    ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving && host.State(kR).moving; })) << host.Log();

    const pid_t pid = host.Pid();
    const auto signalled = Clock::now();
    if (remoteClose)
      ASSERT_EQ(client.Ask(Frame(11)).size(), 7u);
    else
      ::kill(pid, end == End::kSighup ? SIGHUP : SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !host.State(kX).moving && !host.State(kR).moving; }, 2))
        << "the controllers drive on after the end request\n" << host.Log();
    const double atRest = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_LT(atRest, 2.0);
    std::printf("%s: both controllers at rest %.2f s after it\n", Name(end), atRest);
    EXPECT_LT(host.State(kX).position, 10 * kStepsPerMm - 100) << "X ran to its target";
    const int status = host.WaitEnded(30);
    ASSERT_TRUE(WIFEXITED(status)) << host.Log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << host.Log();
    const std::string log = host.Log();
    EXPECT_NE(log.find(remoteClose ? "closed by request; stopping the axes" : "stopped; stopping the axes"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("did not confirm"), std::string::npos) << log;
  }
}

// Controllers that went silent while their axes moved never confirm a stop: the end waits for all
// of them together, one bound for the whole end however many are silent, names each such axis, and
// exits 0. The controllers that answer are stopped all the same.
// From the frames the line carried: every one of the silent controllers had its stop before any of
// them was asked to stop again (they were waited for together, not one after the other with its
// re-tries).
void ExpectStoppedTogether(const std::vector<qsdsim::QsdSimulator::Received>& frames, const std::vector<int>& silent) {
  size_t lastFirst = 0, firstSecond = frames.size();
  for (const int address : silent) {
    std::vector<size_t> stops;
    for (size_t i = 0; i < frames.size(); ++i)
      if (frames[i].address == address && frames[i].command == 'H') stops.push_back(i);
    ASSERT_FALSE(stops.empty()) << "controller " << address << " had no stop";
    lastFirst = std::max(lastFirst, stops[0]);
    if (stops.size() > 1) firstSecond = std::min(firstSecond, stops[1]);
  }
  EXPECT_LT(lastFirst, firstSecond) << "a silent controller was stopped again before another had its stop";
}

TEST(HostEnd, AnEndBesideSilentControllersWaitsForThemTogether) {
  for (const End end : {End::kSigterm, End::kRemoteClose}) {
    for (const int silent : {1, 2}) {
      SCOPED_TRACE(std::string(Name(end)) + ", " + std::to_string(silent) + " silent");
      RemoteHost host;
      ASSERT_GT(host.Pid(), 0);
      ASSERT_TRUE(host.Ready()) << host.Log();
      Client client(host.port);
      const float targets[6] = {10, 300}, velocities[6] = {1, 10};
      ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
      ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving && host.State(kR).moving; })) << host.Log();
      host.Silence(kR, true);
      if (silent == 2) host.Silence(kX, true);

      host.RecordFrames(true);
      const auto asked = Clock::now();
      if (end == End::kRemoteClose)
        ASSERT_EQ(client.Ask(Frame(11)).size(), 7u);
      else
        ::kill(host.Pid(), SIGTERM);
      if (silent == 1) {
        EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 2)) << "X drove on beside a silent controller";
      }
      const int status = host.WaitEnded(60);
      const double ended = std::chrono::duration<double>(Clock::now() - asked).count();
      std::printf("%s, %d silent: ended %.2f s after it\n", Name(end), silent, ended);
      ASSERT_TRUE(WIFEXITED(status)) << host.Log();
      EXPECT_EQ(WEXITSTATUS(status), 0) << host.Log();
      // How long the end takes beside silent controllers is measured by bench/stop_latency/measure_end.py
      // (about 3 s for the confirmations and what follows; each waited for in turn, with its re-tries,
      // took 5 to 10 s more). Here, from the frames the line carried from the end request on: the
      // stops went to the silent controllers together, every one of them had its stop before any
      // was asked to stop again.
      ExpectStoppedTogether(host.RecordedFrames(), silent == 2 ? std::vector<int>{kX, kR} : std::vector<int>{kR});
      const std::string log = host.Log();
      EXPECT_NE(log.find("axis R did not confirm"), std::string::npos) << log;
      EXPECT_EQ(log.find("axis X did not confirm") != std::string::npos, silent == 2) << log;
    }
  }
}

// Three silent controllers on the line of an answering one end the host as one does: the answering
// controller's stop goes before the frames that wait for the silent ones (after the frame on the
// line, and one that took the line before the stop reached it at most), it confirms its stop in
// time, the silent ones are waited for together, and only they are named. (Its stop waited behind the silent ones' re-sent reads for 0.5 to
// 1.1 s, the end took 7 to 8 s, and X was named in half the ends although it had stopped.)
TEST(HostEnd, SilentControllersSharingALineEndAsOneDoes) {
  RemoteHost host(false, "", "", 2);  // X, R, Y, Z on one line
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port);
  const float targets[6] = {10, 300, 10, 10}, velocities[6] = {1, 10, 1, 1};
  ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
  ASSERT_TRUE(WaitFor([&] {
    for (int a = 1; a <= 4; ++a)
      if (!host.State(a).moving) return false;
    return true;
  })) << host.Log();
  for (int a = 2; a <= 4; ++a) host.Silence(a, true);
  // Each has left a try unanswered (the driver then sends the next).
  ASSERT_TRUE(WaitFor([&] {
    for (int a = 2; a <= 4; ++a)
      if (host.State(a).missed.size() < 2) return false;
    return true;
  })) << host.Log();
  host.RecordFrames(true);
  const auto asked = Clock::now();
  ::kill(host.Pid(), SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 2)) << "X drove on beside silent controllers";
  const int status = host.WaitEnded(60);
  const double ended = std::chrono::duration<double>(Clock::now() - asked).count();
  ASSERT_TRUE(WIFEXITED(status)) << host.Log();
  EXPECT_EQ(WEXITSTATUS(status), 0) << host.Log();
  int ahead = 0;  // frames to the silent controllers that came in before X's stop
  bool stopped = false;
  for (const auto& frame : host.RecordedFrames()) {
    if (frame.at < asked) continue;
    if (frame.address == kX && (frame.command == 'H' || frame.command == 'K')) {
      stopped = true;
      break;
    }
    if (frame.address != kX) ++ahead;
  }
  std::printf("[ figure ] SIGTERM, 3 silent on X's line: ended %.2f s after it; %d frames to them before X's stop\n",
              ended, ahead);
  EXPECT_TRUE(stopped);
  EXPECT_LE(ahead, 1);
  // Bounded as the end beside one silent controller (bench/stop_latency/measure_end.py times it):
  // the three were waited for together.
  ExpectStoppedTogether(host.RecordedFrames(), {2, 3, 4});
  const std::string log = host.Log();
  for (const char* silent : {"R", "Y", "Z"})
    EXPECT_NE(log.find(std::string("axis ") + silent + " did not confirm"), std::string::npos) << log;
  EXPECT_EQ(log.find("axis X did not confirm"), std::string::npos) << log;
}

// The remote close stops every axis first from a thread of its own, as a stop request does: the
// server answers other clients meanwhile, however long the silent controllers' tries take. (It was
// answered on the server thread, which answered nothing else for one time-out per silent
// controller on the line.)
TEST(HostEnd, TheServerAnswersWhileTheRemoteClosesStopWaitsForSilentControllers) {
  RemoteHost host(false, "", "", 2, 1000);  // X, R, Y, Z on one line, time-outs of 1 s
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  for (int a = 2; a <= 4; ++a) host.Silence(a, true);
  auto stopsTo = [&](int address) {
    const auto missed = host.State(address).missed;
    return std::count(missed.begin(), missed.end(), 'H');
  };
  const auto stopsBefore = stopsTo(kR);
  Client closer(host.port, 60000);
  auto close = std::async(std::launch::async, [&] { return closer.Ask(Frame(11)); });
  // The close's stop is on the line: R, silent, has been sent its try.
  ASSERT_TRUE(WaitFor([&] { return stopsTo(kR) > stopsBefore; }, 10)) << host.Log();
  const auto asked = Clock::now();
  EXPECT_NE(Status(watcher), -1);
  const double answered = std::chrono::duration<double>(Clock::now() - asked).count();
  std::printf("[ figure ] a status request beside the remote close's stop answered in %.3f s\n", answered);
  // Answered while the close still waited for the silent controllers' tries (a server that served
  // the close first would have answered nothing before the close's own reply).
  EXPECT_EQ(close.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(close.get().size(), 7u);
  const int status = host.WaitEnded(60);
  ASSERT_TRUE(WIFEXITED(status)) << host.Log();
  EXPECT_EQ(WEXITSTATUS(status), 0) << host.Log();
}

TEST(HostEnd, ASecondHostOnAConfigurationOrPortInUseSaysWhatHoldsItAndEnds) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  const auto before = host.State(kX);

  // The same run directory: its configuration file and its port.
  const fs::path sameLog = host.Dir() / "second.log";
  const int same = Ended(host.SpawnAnother(sameLog), 30);
  ASSERT_TRUE(WIFEXITED(same)) << Read(sameLog);
  EXPECT_NE(WEXITSTATUS(same), 0);
  const std::string sameText = Read(sameLog);
  EXPECT_NE(sameText.find((host.Dir() / "remote.zcf").string() + " is in use by another program"), std::string::npos)
      << sameText;
  EXPECT_NE(sameText.find("(kinetra_host)"), std::string::npos) << "the holder is not named: " << sameText;
  EXPECT_EQ(sameText.find("running"), std::string::npos) << sameText;

  // A configuration of its own, on the first host's port.
  const fs::path other = host.Dir() / "other";
  fs::create_directory(other);
  std::ofstream(other / "other.zcf", std::ios::binary) << "[Manipulator]\r\nAxesCount=0\r\nPortTCP=" << host.port
                                                       << "\r\n";
  std::ofstream(other / "config.ini", std::ios::binary) << "[Manipulator]\r\nPath=" << (other / "other.zcf").string()
                                                        << "\r\n";
  fs::create_symlink(fs::path(ORVEX_RUN_DIR) / "Kinetra.so", other / "Kinetra.so");
  const fs::path portLog = host.Dir() / "port.log";
  const int port = Ended(host.SpawnAnother(portLog, other), 30);
  ASSERT_TRUE(WIFEXITED(port)) << Read(portLog);
  EXPECT_NE(WEXITSTATUS(port), 0);
  const std::string portText = Read(portLog);
  EXPECT_NE(portText.find("cannot bind the request port tcp://127.0.0.1:" + std::to_string(host.port)),
            std::string::npos)
      << portText;
  EXPECT_NE(portText.find("(kinetra_host)"), std::string::npos) << "the holder is not named: " << portText;

  // The first host and its controllers never noticed.
  Client client(host.port);
  EXPECT_EQ(Status(client), 1);
  const auto after = host.State(kX);
  EXPECT_EQ(after.position, before.position);
  EXPECT_FALSE(after.moving);
  const int status = host.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << host.Log();
}

}  // namespace
}  // namespace remote_test
