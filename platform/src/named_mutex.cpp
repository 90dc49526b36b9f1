// Named mutexes over flock on hashed lock-file names.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// FNV-1a over 128 bits: the file name carries no character of the mutex name.
std::string HashHex(const std::string& name) {
  using u128 = unsigned __int128;
  const u128 prime = (u128{1} << 88) | 0x13B;
  u128 h = (u128{0x6c62272e07bb0142ull} << 64) | 0x62b821756295c58dull;
  for (unsigned char c : name) {
    h ^= c;
    h *= prime;
  }
  static const char digits[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 31; i >= 0; --i) {
    out[i] = digits[static_cast<unsigned>(h & 0xF)];
    h >>= 4;
  }
  return out;
}

std::string LockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  return "/tmp";
}

// Opens the lock file; -1 with the reason in `error` on failure.
int OpenLockFile(const std::string& name, std::string& error) {
  const std::string path = NamedMutex::LockFilePath(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "Cannot open lock file '" + path + "': " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    error = "Lock file '" + path + "' is not a file of this user";
    return -1;
  }
  return fd;
}

// LOCK_EX | LOCK_NB: 1 taken, 0 held by someone else, -1 error.
int TryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? 0 : -1;
  }
}

}  // namespace

std::string NamedMutex::LockFilePath(const std::string& name) {
  return LockDirectory() + "/orvex-" + std::to_string(::getuid()) + "-" + HashHex(name) + ".lock";
}

NamedMutex::NamedMutex(const std::string& name) {
  int fd = OpenLockFile(name, error_);
  if (fd < 0) return;
  switch (TryLock(fd)) {
    case 1:
      fd_ = fd;
      return;
    case 0:
      alreadyExists_ = true;
      break;
    default:
      error_ = "Cannot lock '" + LockFilePath(name) + "': " + std::strerror(errno);
      break;
  }
  ::close(fd);
}

NamedMutex::~NamedMutex() { Close(); }

void NamedMutex::Close() {
  // The file stays: removing it could let a third holder lock a new file beside an old holder.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool NamedMutex::Exists(const std::string& name) {
  std::string error;
  int fd = OpenLockFile(name, error);
  if (fd < 0) return false;
  const bool held = TryLock(fd) == 0;
  ::close(fd);  // releases the probe's own lock, if it took one
  return held;
}

}  // namespace platform
