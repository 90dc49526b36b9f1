// The TCP transport's socket layer against the controller peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "device/protocol_errors.h"
#include "device/tcp_client_link.h"
#include "frame_peer.h"

namespace {

// With four data bytes the frame is 12 bytes long, 8 more than the data. The tests use the same
// frame as the expected reply, because the peer answers with the request unless it is told
// otherwise.
sim::Bytes Request(uint8_t command, sim::Bytes data) {
  const uint8_t address[4] = {200, 177, 200, 1};
  return sim::BuildControllerFrame(address, command, data);
}

sim::PeerAction Act(sim::PeerAction::Kind kind) {
  sim::PeerAction action;
  action.kind = kind;
  return action;
}

class TcpLinkTest : public ::testing::Test {
 protected:
  // The peer picks the port and hands it back through the pointer, so the link can be pointed at
  // it only afterwards. A failed ASSERT here keeps the test body from running against a peer that
  // is not there.
  void SetUp() override {
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(peer.StartTcp(&port, &error)) << error;
    link.SetHost("127.0.0.1");
    link.SetPort(port);
  }
  // A result of 0 means a reply arrived; anything else is a proto_error code. Each answered call
  // replaces what the shared reply held, which is why tests can compare it whole.
  uint32_t Send(const sim::Bytes& frame, uint32_t timeoutMs = 1000) {
    return link.Transact(frame.data(), frame.size(), timeoutMs, &reply);
  }
  // Declared before the link, so it is destroyed after it.
  sim::FramePeer peer;
  TcpClientLink link;
  std::vector<uint8_t> reply;
};

TEST_F(TcpLinkTest, FirstCallConnectsOnlyThenReplies) {
  auto request = Request(0x10, {1, 2, 3, 4});
  EXPECT_EQ(Send(request), proto_error::kNoConnection);
  // The frame of the connecting call is not sent, so the caller has to pass it again; the second
  // call is the first one the peer counts.
  EXPECT_EQ(peer.RequestCount(), 0u);
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(reply, request);  // one 12-byte chunk
}

TEST_F(TcpLinkTest, ChunkedLongAndStaleReplies) {
  // Uses up the call that only connects, so the next Send carries a request. The tests below begin
  // the same way.
  Send(Request(0x10, {}));
  auto request = Request(0x10, {1, 2, 3, 4});
  auto chunked = Act(sim::PeerAction::Kind::Answer);
  // The 12-byte answer comes as 2 bytes, a pause, then the other 10; a link that stopped at the
  // pause would return a torn frame.
  chunked.chunks = {2};
  chunked.chunkGapMs = 20;  // within the 50 ms granted after a 2-byte chunk
  peer.QueueAction(chunked);
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(reply, request);

  // Of 1100 bytes the reply takes 1024. The 76 left over must not turn up at the front of a later
  // reply, which the last Send of this test would show.
  peer.SetResponder([](uint8_t, const sim::Bytes&) { return sim::Bytes(1100, 0x33); });
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(reply.size(), 1024u);
  peer.SetResponder(nullptr);

  ASSERT_TRUE(peer.WaitForRequests(2, std::chrono::seconds(5)));
  peer.SendUnsolicited({0x55, 0x66, 0x77});
  // Gives the three stray bytes time to reach the link's socket. If they came after the link had
  // drained its input, they would be read as the start of the reply.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(reply, request);
}

TEST_F(TcpLinkTest, SilenceClosesThenReconnects) {
  auto request = Request(0x10, {});
  Send(request);
  peer.QueueAction(Act(sim::PeerAction::Kind::Silent));
  EXPECT_EQ(Send(request, 150), proto_error::kNoReply);
  // Closing on silence means a late answer to the old request cannot be taken for the reply to the
  // next one.
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(Send(request), proto_error::kNoConnection);
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(reply, request);
  // One accept for the first Send and one for the reconnect after the silence.
  EXPECT_EQ(peer.TcpAccepts(), 2);
}

TEST_F(TcpLinkTest, PeerCloseIsALostConnection) {
  auto request = Request(0x10, {});
  Send(request);
  peer.QueueAction(Act(sim::PeerAction::Kind::Drop));
  // The connection was up when the request went out, yet a close in place of an answer counts as a
  // lost connection, not as kNoReply.
  EXPECT_EQ(Send(request), proto_error::kNoConnection);
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(link.LastReason(), "127.0.0.1:" + std::to_string(link.GetPort()) + ": the controller closed the connection");

  Send(request);
  // A connect can succeed before the peer has accepted it, and DropTcpClient needs an accepted
  // client to drop.
  ASSERT_TRUE(peer.WaitForTcpClient(std::chrono::seconds(5)));
  peer.DropTcpClient();  // closed while idle: found when stale input is drained
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The call that finds the loss does not reconnect by itself, so recovery takes three calls: one
  // reports the loss, one connects and one gets the reply.
  EXPECT_EQ(Send(request), proto_error::kNoConnection);
  EXPECT_EQ(link.LastReason(), "127.0.0.1:" + std::to_string(link.GetPort()) + ": the controller closed the connection");
  Send(request);  // connects again
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(link.LastReason(), "");  // the line is there again
}

TEST(TcpLinkUnreachable, EveryCallReportsNoConnectionWithTheAddressAndReason) {
  struct Case {
    const char* host;
    // Wider than a real port, so 65536 reaches the link whole; cut to 16 bits it would be 0 and
    // the reason would name the wrong number.
    int32_t port;
    const char* reason;
  };
  const Case cases[] = {
      {"127.0.0.1", 1, "127.0.0.1:1: Connection refused"},  // nothing listens there
      {"127.0.0.1", 0, "127.0.0.1:0: the port is outside 1 to 65535"},
      {"127.0.0.1", 65536, "127.0.0.1:65536: the port is outside 1 to 65535"},
      {"", 1025, ":1025: no host is set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TcpClientLink link;
    link.SetHost(c.host);
    link.SetPort(c.port);
    std::vector<uint8_t> reply;
    uint8_t frame[8] = {0xAA};
    // Repeated calls must fail alike: after a failed connect the next call may not behave as if
    // the link were up.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(link.Transact(frame, 8, 200, &reply), proto_error::kNoConnection);
      EXPECT_EQ(link.LastReason(), c.reason);
    }
  }
}

// A listener on a loopback address of either family; the port it got.
class Listener {
 public:
  explicit Listener(int family) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&address);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      size = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&address);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof *a;
    }
    // The port in the address is still 0, so bind takes a free one and getsockname reads back
    // which. A failure on the way leaves fd_ at -1, which Ok reports.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }
  // Whether a client connected within the time.
  bool Accepted(int timeoutMs) {
    // A listening socket turns readable when a connection is waiting, so accept does not block and
    // the timeout holds.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    const int client = accept(fd_, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(TcpLinkHosts, NamesAndAddressesOfEitherFamilyConnect) {
  struct Case {
    const char* host;
    int family;
  };
  // A machine may resolve localhost to ::1 as well, where this listener does not answer, so the
  // link has to reach the IPv4 address.
  for (const Case& c : {Case{"localhost", AF_INET}, Case{"127.0.0.1", AF_INET}, Case{"::1", AF_INET6}}) {
    SCOPED_TRACE(c.host);
    Listener listener(c.family);
    if (!listener.Ok()) continue;  // a machine without IPv6 loopback: nothing to connect to
    TcpClientLink link;
    link.SetHost(c.host);
    link.SetPort(listener.Port());
    std::vector<uint8_t> reply;
    uint8_t frame[8] = {0xAA};
    EXPECT_EQ(link.Transact(frame, 8, 2000, &reply), proto_error::kNoConnection);  // connects only
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.LastReason(), "");
    EXPECT_TRUE(listener.Accepted(5000));
  }
  // An IPv6 address is told with its port apart.
  TcpClientLink link;
  link.SetHost("::1");
  link.SetPort(1);
  std::vector<uint8_t> reply;
  uint8_t frame[8] = {0xAA};
  EXPECT_EQ(link.Transact(frame, 8, 2000, &reply), proto_error::kNoConnection);
  // Only the start is compared, since the system's reason after it can differ on a machine without
  // IPv6.
  EXPECT_EQ(link.LastReason().rfind("[::1]:1: ", 0), 0u) << link.LastReason();
}

}  // namespace
