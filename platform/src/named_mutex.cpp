// Named mutexes over flock on hashed lock-file names.
#include "platform/named_mutex.h"

#include <unistd.h>

#include "platform/lock_file.h"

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

}  // namespace

std::string NamedMutex::LockFilePath(const std::string& name) {
  return RuntimeDirectory() + "/orvex-" + std::to_string(::getuid()) + "-" + HashHex(name) + ".lock";
}

NamedMutex::NamedMutex(const std::string& name) {
  switch (TakeLockFile(LockFilePath(name), &fd_, &error_)) {
    case LockFileResult::Taken:
      break;
    case LockFileResult::Busy:
      alreadyExists_ = true;
      break;
    case LockFileResult::Failed:
      fd_ = -1;
      break;
  }
}

NamedMutex::~NamedMutex() { Close(); }

void NamedMutex::Close() {
  // The file stays: removing it could let a third holder lock a new file beside an old holder.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool NamedMutex::Exists(const std::string& name) {
  int fd = -1;
  std::string error;
  const LockFileResult result = TakeLockFile(LockFilePath(name), &fd, &error);
  if (result == LockFileResult::Taken) ::close(fd);  // the probe's own lock, released at once
  return result == LockFileResult::Busy;
}

}  // namespace platform
