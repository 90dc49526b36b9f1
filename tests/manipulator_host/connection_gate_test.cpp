// The request server's connection gate near the descriptor limit, on a real router socket and real
// loopback connections: the gate sees the connections the library accepted in one batch, and the
// ones it refuses are the newest, so a client that connected before a flood keeps its connection.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <string>
#include <vector>

#include "drivers/manipulator/core/server/connection_gate.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_for.h"

namespace {

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : -1;
}

// What the client end of a connection has seen so far: the library's greeting once it accepted the
// connection, and the end once the server side was shut down.
struct Seen {
  bool greeted = false;
  bool ended = false;
};

Seen Drain(int fd, Seen seen) {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) seen.greeted = true;
    if (n == 0) seen.ended = true;
    if (n <= 0) return seen;
  }
}

TEST(ConnectionGate, AtTheLimitTheNewestConnectionsOfABatchAreRefused) {
  void* context = zmq_ctx_new();
  void* router = zmq_socket(context, ZMQ_ROUTER);
  int linger = 0;
  zmq_setsockopt(router, ZMQ_LINGER, &linger, sizeof linger);
  int noHandshakeLimit = 0;  // the raw clients never greet back; the library keeps them all the same
  zmq_setsockopt(router, ZMQ_HANDSHAKE_IVL, &noHandshakeLimit, sizeof noHandshakeLimit);
  const int port = FreePort();
  ASSERT_EQ(zmq_bind(router, ("tcp://127.0.0.1:" + std::to_string(port)).c_str()), 0);
  {
    ConnectionGate gate(context, router);
    ASSERT_NE(gate.Monitor(), nullptr);

    // An old client, then a flood, all accepted before the gate looks.
    std::vector<int> clients;
    for (int i = 0; i < 24; ++i) {
      clients.push_back(ConnectTo(port));
      ASSERT_GE(clients.back(), 0);
    }
    std::vector<Seen> seen(clients.size());
    ASSERT_TRUE(WaitFor([&] {
      bool all = true;
      for (size_t i = 0; i < clients.size(); ++i) all = (seen[i] = Drain(clients[i], seen[i])).greeted && all;
      return all;
    }));

    // A limit a few descriptors above what is open now leaves fewer free than the reserve.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int64_t open = static_cast<int64_t>(saved.rlim_cur) - ConnectionGate::Count().free;
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(open + 4);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int refused = gate.Serve(port);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_GT(refused, 0);
    ASSERT_LT(refused, static_cast<int>(clients.size()));
    // The shut-downs are made together: once as many have ended as were refused, those are the
    // newest ones and the older ones are open.
    std::vector<bool> ended(clients.size());
    ASSERT_TRUE(WaitFor([&] {
      int count = 0;
      for (size_t i = 0; i < clients.size(); ++i) count += (ended[i] = (seen[i] = Drain(clients[i], seen[i])).ended);
      return count == refused;
    }));
    const size_t firstRefused = clients.size() - static_cast<size_t>(refused);
    for (size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(ended[i], i >= firstRefused) << "client " << i;
    for (int fd : clients) ::close(fd);
  }
  zmq_close(router);
  zmq_ctx_term(context);
}

}  // namespace
