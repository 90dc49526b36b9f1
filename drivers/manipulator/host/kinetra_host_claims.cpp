#include "drivers/manipulator/host/kinetra_host_claims.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drivers/manipulator/core/manipulator/instance_mutex_name.h"
#include "platform/named_mutex.h"

namespace {

// "process 1234 (kinetra_host)", or "" when pid is 0.
std::string Process(long pid) {
  if (pid <= 0) return "";
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// The process holding a flock on the file, from the kernel's list of locks; 0 when unknown.
long FlockHolder(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"
    std::istringstream fields(line);
    std::string number, kind, mode, access, device;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK") continue;
    const size_t colon = device.rfind(':');
    if (colon == std::string::npos) continue;
    if (std::strtoull(device.c_str() + colon + 1, nullptr, 10) == static_cast<unsigned long long>(st.st_ino))
      return pid;
  }
  return 0;
}

// The process with a socket of that inode among the user's processes; 0 when none is seen.
long SocketOwner(unsigned long inode) {
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  std::error_code ec;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = process.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      if (std::filesystem::read_symlink(fd.path(), linkError).string() == target) return std::stol(name);
    }
  }
  return 0;
}

// The process listening on 127.0.0.1:port or on every address, from the kernel's TCP table.
long PortListener(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // "0: 0100007F:15B3 00000000:0000 0A ... uid timeout inode"
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    const size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
    const std::string address = local.substr(0, colon);
    if (address != "0100007F" && address != "00000000") continue;
    return SocketOwner(inode);
  }
  return 0;
}

}  // namespace

std::string ConfigurationHolder(const std::string& configuration) {
  const std::string name = InstanceMutexName(configuration);
  if (!platform::NamedMutex::Exists(name)) return "";
  const std::string lock = platform::NamedMutex::LockFilePath(name);
  const std::string holder = Process(FlockHolder(lock));
  return "lock " + lock + " held" + (holder.empty() ? "" : " by " + holder);
}

std::string PortHolder(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::string("no socket: ") + std::strerror(errno);
  // As the request server binds: a port left in TIME_WAIT by an ended host is free.
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = port > 0 && port <= 65535 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const int error = errno;
  ::close(s);
  if (bound) return "";
  if (port <= 0 || port > 65535) return "not a port number";
  const std::string holder = error == EADDRINUSE ? Process(PortListener(port)) : "";
  return std::string(std::strerror(error)) + (holder.empty() ? "" : ", held by " + holder);
}
