#pragma once
// A loopback TCP port free at the moment of asking, for servers started by a test.
// It is drawn below the system's ephemeral range: a port the kernel hands out for bind(0) can be
// taken a moment later as the local end of some other test's outgoing connection, before the
// server meant for it binds it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace free_port_detail {
inline bool CanBind(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return free;
}
}  // namespace free_port_detail

inline int FreePort() {
  int ephemeralLow = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
  const int low = 10000, high = ephemeralLow > low + 1000 ? ephemeralLow - 1 : 30000;
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> port(low, high);
  for (int tries = 0; tries < 200; ++tries)
    if (const int p = port(pick); free_port_detail::CanBind(p)) return p;
  return 0;
}
