// Lock files: open safely, then flock without waiting.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string RuntimeDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // An unset, relative or non-directory value falls through to /tmp.
  if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  return "/tmp";
}

// On Taken the caller owns *fd, and closing it ends the lock. Busy leaves both outputs untouched.
LockFileResult TakeLockFile(const std::string& path, int* fd, std::string* error) {
  // O_NOFOLLOW refuses a symbolic link as the file itself; O_CLOEXEC keeps started programs from
  // inheriting the descriptor and the lock with it.
  const int opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (opened < 0) {
    *error = "Cannot open lock file '" + path + "': " + std::strerror(errno);
    return LockFileResult::Failed;
  }
  struct stat st {};
  // Checks the opened descriptor rather than the path, so the file examined is the one locked.
  if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(opened);
    *error = "Lock file '" + path + "' is not a file of this user";
    return LockFileResult::Failed;
  }
  std::string reason;
  const LockFileResult result = LockOpenFile(opened, &reason);
  if (result == LockFileResult::Taken) {
    *fd = opened;
    return result;
  }
  ::close(opened);
  if (result == LockFileResult::Failed) *error = "Cannot lock '" + path + "': " + reason;
  return result;
}

LockFileResult LockOpenFile(int fd, std::string* error) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockFileResult::Taken;
    // A signal only interrupted the call, so it is tried again.
    if (errno != EINTR) break;
  }
  if (errno == EWOULDBLOCK) return LockFileResult::Busy;
  *error = std::strerror(errno);
  return LockFileResult::Failed;
}

}  // namespace platform
