#include "drivers/manipulator/core/server/connection_gate.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

constexpr uint64_t kReportEveryMs = 10000;

// The monitor's endpoint, one per gate (inproc names are per context, but two gates may share one).
std::string MonitorEndpoint() {
  static std::atomic<int> next{0};
  return "inproc://request-server-monitor-" + std::to_string(next++);
}

}  // namespace

ConnectionGate::ConnectionGate(void* context, void* socket) : socket_(socket) {
  const std::string endpoint = MonitorEndpoint();
  if (zmq_socket_monitor(socket, endpoint.c_str(), ZMQ_EVENT_ACCEPTED | ZMQ_EVENT_DISCONNECTED) != 0) return;
  monitor_ = zmq_socket(context, ZMQ_PAIR);
  int linger = 0;
  if (monitor_ != nullptr) zmq_setsockopt(monitor_, ZMQ_LINGER, &linger, sizeof linger);
  if (monitor_ == nullptr || zmq_connect(monitor_, endpoint.c_str()) != 0) {
    if (monitor_ != nullptr) zmq_close(monitor_);
    monitor_ = nullptr;
    zmq_socket_monitor(socket, nullptr, 0);
  }
}

ConnectionGate::~ConnectionGate() {
  if (monitor_ == nullptr) return;
  zmq_socket_monitor(socket_, nullptr, 0);
  zmq_close(monitor_);
}

ConnectionGate::Descriptors ConnectionGate::Count() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {INT64_MAX, INT64_MAX};
  const int64_t soft = static_cast<int64_t>(limit.rlim_cur);
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return {soft, 0};  // not even the descriptor to count them with
  int64_t open = -1;                     // the directory's own descriptor is among them
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++open;
  ::closedir(dir);
  return {soft, soft > open ? soft - open : 0};
}

int64_t ConnectionGate::Reserve(int64_t limit) { return std::min<int64_t>(kReserve, limit / 4); }

bool ConnectionGate::IsConnectionOn(int fd, int port) {
  sockaddr_storage local{}, peer{};
  socklen_t localSize = sizeof local, peerSize = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || local.ss_family != AF_INET)
    return false;
  return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port) == port;
}

int ConnectionGate::Serve(int port) {
  if (monitor_ == nullptr) return 0;
  // Every waiting event first: a connection that is gone by now is not acted on, and its
  // descriptor may already belong to something else.
  std::vector<int> live;  // accepted and not disconnected since, in the order they came
  for (;;) {
    zmq_msg_t head;
    zmq_msg_init(&head);
    if (zmq_msg_recv(&head, monitor_, ZMQ_DONTWAIT) < 0) {
      zmq_msg_close(&head);
      break;
    }
    uint16_t event = 0;
    uint32_t value = 0;
    if (zmq_msg_size(&head) >= sizeof event + sizeof value) {
      std::memcpy(&event, zmq_msg_data(&head), sizeof event);
      std::memcpy(&value, static_cast<const uint8_t*>(zmq_msg_data(&head)) + sizeof event, sizeof value);
    }
    const bool more = zmq_msg_more(&head) != 0;
    zmq_msg_close(&head);
    if (more) {  // the endpoint, not needed
      zmq_msg_t tail;
      zmq_msg_init(&tail);
      zmq_msg_recv(&tail, monitor_, 0);
      zmq_msg_close(&tail);
    }
    const int fd = static_cast<int>(value);
    if (event != ZMQ_EVENT_ACCEPTED && event != ZMQ_EVENT_DISCONNECTED) continue;
    live.erase(std::remove(live.begin(), live.end(), fd), live.end());
    if (event == ZMQ_EVENT_ACCEPTED) live.push_back(fd);
  }
  if (live.empty()) return 0;
  const auto [limit, free] = Count();
  const int64_t reserve = Reserve(limit);
  if (free >= reserve) return 0;
  // The newest first: one batch may also hold a client that connected while there was room, just
  // before a flood of connections. A connection shut down frees its descriptor only once the
  // library has closed it: count it as free already.
  int refused = 0;
  for (auto it = live.rbegin(); it != live.rend() && refused < reserve - free; ++it) {
    if (!IsConnectionOn(*it, port)) continue;
    ::shutdown(*it, SHUT_RDWR);
    ++refused;
  }
  if (refused == 0) return 0;
  refused_ += refused;
  const uint64_t now = platform::TickCount64();
  if (lastReportMs_ == 0 || now - lastReportMs_ >= kReportEveryMs) {
    lastReportMs_ = now;
    std::fprintf(stderr,
                 "Request server: %lld new connection(s) refused so far: the process has %lld file descriptors "
                 "left; connections already made are still served\n",
                 static_cast<long long>(refused_), static_cast<long long>(free));
  }
  return refused;
}
