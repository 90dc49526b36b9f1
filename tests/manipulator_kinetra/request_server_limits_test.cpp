// kinetra_host's request server at its limits, on real sockets: requests longer than its buffer
// are read (the first 1000 bytes) and answered, and at the process's file-descriptor limit it
// stops trying to take new connections, instead of retrying at full speed, while the clients it
// has are still served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "remote_host.h"

namespace remote_test {
namespace {

TEST(RequestServerLimits, LongRequestsAreReadAndAnswered) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port);
  const Bytes status = Frame(6);
  const Bytes statusReply = {0xAA, 6, 0, 2, 0, 1, 0, 9};
  const Bytes rejection(6, 0);
  Bytes afterJunk = status;
  afterJunk.resize(4096, 0x5A);  // a whole frame, then junk: the frame is what counts
  Bytes longStatus = status;
  longStatus.resize(1001, 0);
  Bytes announcing = Frame(6, Bytes(4000, 1));  // its length and checksum lie beyond the 1000 read
  const struct {
    const char* name;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"1001 bytes", longStatus, statusReply},
      {"a frame and junk, 4 KiB", afterJunk, statusReply},
      {"4 KiB announced", announcing, rejection},
      {"64 KiB of junk", Bytes(64 * 1024, 0x77), rejection},
  };
  for (const auto& c : cases) {
    // Before, the library dropped the peer: no answer came, ever.
    EXPECT_EQ(client.Ask(c.request), c.reply) << c.name;
  }
  EXPECT_EQ(Status(client), 1);
  // Beyond the bound the library drops the peer unanswered; the server goes on serving the others.
  Client greedy(host.port, 2000);
  EXPECT_TRUE(greedy.Ask(Bytes(70 * 1024, 0x77)).empty());
  EXPECT_EQ(Status(client), 1);
}

// A non-blocking connection to the host's port; the connect goes on in the kernel.
int ConnectIdle(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

TEST(RequestServerLimits, AtTheDescriptorLimitTheServerBacksOffAndServesItsClients) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client old(host.port);
  ASSERT_EQ(Status(old), 1);
  const rlimit small{64, 64};
  ASSERT_EQ(::prlimit(host.Pid(), RLIMIT_NOFILE, &small, nullptr), 0);

  std::vector<int> idle;
  for (int i = 0; i < 150; ++i) idle.push_back(ConnectIdle(host.port));
  // Settled: the library's I/O thread no longer spins on connections it cannot take (it used a
  // core for as long as they waited). A second at a time, at most 10% of it.
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  EXPECT_TRUE(WaitFor([&] {
    const long before = host.ThreadTicks("ZMQbg/IO/0");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return host.ThreadTicks("ZMQbg/IO/0") - before <= perSecond / 10;
  }, 120));
  EXPECT_EQ(Status(old), 1);  // served all along
  EXPECT_NE(host.Log().find("new connection(s) refused"), std::string::npos) << host.Log();

  for (int fd : idle) ::close(fd);
  // The descriptors are back: a new client gets in again.
  EXPECT_TRUE(WaitFor([&] {
    Client fresh(host.port, 1000);
    return !fresh.Ask(Frame(6)).empty();
  }));
  EXPECT_EQ(Status(old), 1);
}

}  // namespace
}  // namespace remote_test
