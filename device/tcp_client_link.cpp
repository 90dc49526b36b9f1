#include "device/tcp_client_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "device/protocol_errors.h"

namespace {
using Clock = std::chrono::steady_clock;

// Rounded up: a wait of whole milliseconds never ends before the deadline.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

TcpClientLink::~TcpClientLink() { Close(); }

void TcpClientLink::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string TcpClientLink::Address() const {
  // An IPv6 address keeps its colons apart from the port's.
  const bool bracket = host_.find(':') != std::string::npos;
  return (bracket ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void TcpClientLink::Lose(const std::string& why) {
  Close();
  reason_ = Address() + ": " + why;
}

namespace {
// One non-blocking connect to one address within the time left; the socket, or -1 with the
// system's error in *error.
int ConnectTo(const addrinfo& address, Clock::time_point deadline, int* error) {
  int fd = socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  *error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      *error = errno;
    } else {
      pollfd p{fd, POLLOUT, 0};
      socklen_t len = sizeof *error;
      const int ready = poll(&p, 1, RemainingMs(deadline));
      if (ready == 0)
        *error = ETIMEDOUT;
      else if (ready < 0)
        *error = errno;
      else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &len) != 0)
        *error = errno;
    }
  }
  if (*error != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

bool TcpClientLink::Connect(uint32_t timeoutMs) {
  if (host_.empty()) {
    reason_ = Address() + ": no host is set";
    return false;
  }
  if (port_ <= 0 || port_ > 65535) {
    reason_ = Address() + ": the port is outside 1 to 65535";
    return false;
  }
  // A host name, an IPv4 or an IPv6 address: every address it resolves to is tried in turn.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failed = getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
      failed != 0 || !found) {
    reason_ = Address() + ": " + (failed != 0 ? gai_strerror(failed) : "no address");
    return false;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int fd = -1;
  int error = 0;
  for (addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
    fd = ConnectTo(*address, deadline, &error);
    if (RemainingMs(deadline) == 0) break;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    reason_ = Address() + ": " + std::strerror(error != 0 ? error : ETIMEDOUT);
    return false;
  }
  reason_.clear();
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  return true;
}

uint32_t TcpClientLink::Transact(const uint8_t* send, size_t size, uint32_t readTimeoutMs,
                                 std::vector<uint8_t>* reply) {
  reply->clear();
  if (fd_ < 0) {
    Connect(readTimeoutMs);
    return proto_error::kNoConnection;
  }
  reason_.clear();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs);
  uint8_t chunk[kAssemblySize];

  // Stale input: whatever waits now belongs to an earlier exchange.
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      if (RemainingMs(deadline) == 0) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    // 0 bytes or a hard error: the peer is gone
    Lose(n == 0 ? "the controller closed the connection" : std::strerror(errno));
    return proto_error::kNoConnection;
  }

  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fd_, send + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, RemainingMs(deadline)) > 0) continue;
    }
    break;  // a send error moves no bytes; the wait for the reply tells what happened
  }

  pollfd first{fd_, POLLIN, 0};
  if (poll(&first, 1, RemainingMs(deadline)) <= 0) {
    Close();
    return proto_error::kNoReply;
  }
  int waitMs = 1;
  bool lost = false;
  std::string lostWhy;
  for (;;) {
    ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      lost = true;
      lostWhy = n == 0 ? "the controller closed the connection" : std::strerror(errno);
      break;
    }
    if (n > 0) {
      size_t room = kAssemblySize - std::min(kAssemblySize, reply->size());
      reply->insert(reply->end(), chunk, chunk + std::min(room, static_cast<size_t>(n)));
      if (n == 2) waitMs = 50;  // a device that sends two bytes first needs time for the rest
    }
    int left = RemainingMs(deadline);
    if (left == 0) break;
    pollfd more{fd_, POLLIN, 0};
    if (poll(&more, 1, std::min(waitMs, left)) <= 0) break;
  }
  if (lost) {
    Lose(lostWhy);
    if (reply->empty()) return proto_error::kNoConnection;
    reason_.clear();  // the reply came: this transaction had its line
  }
  return 0;
}
