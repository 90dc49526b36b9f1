// How kinetra_host ends, seen from outside: SIGTERM while two axes move leaves both controllers at
// rest before the host is gone; a second host on a configuration or a port already in use says
// what holds it and ends at once, touching no controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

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

// SIGTERM, and a client's remote close (which kinetra_host's window is told of, since it says it
// ends the library itself): either way both moving axes are at rest before the host is gone.
TEST(HostEnd, SigtermOrTheRemoteCloseStopsBothMovingAxesBeforeTheHostEnds) {
  for (const bool remoteClose : {false, true}) {
    SCOPED_TRACE(remoteClose ? "remote close" : "SIGTERM");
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
      ::kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !host.State(kX).moving && !host.State(kR).moving; }, 2))
        << "the controllers drive on after the end request\n" << host.Log();
    const double atRest = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_LT(atRest, 2.0);
    std::printf("%s: both controllers at rest %.2f s after it\n", remoteClose ? "remote close" : "SIGTERM", atRest);
    EXPECT_LT(host.State(kX).position, 10 * kStepsPerMm - 100) << "X ran to its target";
    const int status = remoteClose ? host.WaitEnded(30) : host.Stop();
    ASSERT_TRUE(WIFEXITED(status)) << host.Log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << host.Log();
    const std::string log = host.Log();
    EXPECT_NE(log.find(remoteClose ? "closed by request; stopping the axes" : "stopped; stopping the axes"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("did not confirm"), std::string::npos) << log;
  }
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
