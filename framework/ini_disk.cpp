#include "framework/ini_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace ini_disk {
namespace {

const char kTemporaryMark[] = ".saving.";
const char kTemporaryUnique[] = "XXXXXX";
const char kCopyEnding[] = ".previous";
// How often a reader that met an in-place write looks for its copy before it waits for the write.
constexpr int kCopyTries = 100;

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The write lock of an in-place write, and the read lock readers take against it, on the whole
// file: 0 when taken, else the error (EAGAIN while the other kind is held; EINVAL where the
// system has no such locks, and the file goes unguarded).
int WriteGuard(int fd, short type, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

bool FlockWithoutWaiting(int fd, int kind) {
  for (;;) {
    if (::flock(fd, kind | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Opens the regular file at path to read, never through a symbolic link or into a FIFO; -1 with
// errno when it cannot (ENOENT when it is not a regular file).
int OpenRegular(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

// The copy of a live in-place write (its writer holds its lock): read while the file is written.
bool ReadHeldCopy(const std::string& copy, std::string* text) {
  const int fd = OpenRegular(copy);
  if (fd < 0) return false;
  struct stat st {};
  const bool held = !FlockWithoutWaiting(fd, LOCK_SH) && errno == EWOULDBLOCK;
  const bool read = held && ::fstat(fd, &st) == 0 && ReadAll(fd, static_cast<size_t>(st.st_size), text);
  ::close(fd);
  return read;
}

// Looks at the copy beside the file, whose text was read with the readers' lock held (no in-place
// write can change it meanwhile).
void ExamineCopy(const std::string& copy, Version* out) {
  const int fd = OpenRegular(copy);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
      out->copy = Version::Copy::Unreadable;
      out->copyError = errno;
    }
    return;
  }
  // Held: its writer waits for this read to end before it changes the file, which is whole. Gone
  // by now: its write ended.
  if (!FlockWithoutWaiting(fd, LOCK_SH) || !StillNamed(fd, copy)) {
    ::close(fd);
    return;
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !ReadAll(fd, static_cast<size_t>(st.st_size), &text)) {
    out->copy = Version::Copy::Unreadable;
    out->copyError = errno;
  } else if (text == out->text) {
    out->copy = Version::Copy::Stale;
  } else {
    out->copy = Version::Copy::Read;
    out->text = std::move(text);
  }
  ::close(fd);
}

}  // namespace

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, size_t sizeHint, std::string* text) {
  text->resize(sizeHint + 1);
  size_t done = 0;
  for (;;) {
    if (done == text->size()) text->resize(text->size() * 2);
    const ssize_t n = ::pread(fd, text->data() + done, text->size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text->resize(done);
  return true;
}

bool ReadFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && ReadAll(fd, static_cast<size_t>(st.st_size), text);
  const int reason = errno;
  ::close(fd);
  errno = reason;
  return ok;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncDirectoryOf(const std::string& path) {
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool StillNamed(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

int CreateTemporary(const std::string& target, mode_t mode, std::string* name) {
  std::string pattern = target + kTemporaryMark + kTemporaryUnique;
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // Locked from the start: a save that sweeps away dead saves' files leaves it alone.
  if (!FlockWithoutWaiting(fd, LOCK_EX) || ::fchmod(fd, mode) != 0) {
    DiscardTemporary(fd, pattern);
    return -1;
  }
  *name = std::move(pattern);
  return fd;
}

void DiscardTemporary(int fd, const std::string& name) {
  const int reason = errno;
  ::unlink(name.c_str());
  ::close(fd);
  errno = reason;
}

bool CommitTemporary(int fd, const std::string& name, const std::string& target, const std::string& text) {
  if (!WriteAll(fd, text) || ::fsync(fd) != 0 || ::rename(name.c_str(), target.c_str()) != 0) {
    DiscardTemporary(fd, name);
    return false;
  }
  SyncDirectoryOf(target);
  return true;
}

void RemoveDeadTemporaries(const std::string& target) {
  const std::string folder = DirectoryOf(target);
  const std::string prefix = BaseNameOf(target) + kTemporaryMark;
  const size_t length = prefix.size() + sizeof kTemporaryUnique - 1;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + "/" + name;
    const int fd = OpenRegular(path);
    if (fd < 0) continue;
    // Nobody holds it: its save died. (One that could not be opened is left.)
    if (FlockWithoutWaiting(fd, LOCK_EX) && StillNamed(fd, path)) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

std::string CopyOf(const std::string& target) { return target + kCopyEnding; }

bool KeepCopy(const std::string& target, const std::string& old, const struct stat& like, int* copyFd) {
  std::string name;
  const int fd = CreateTemporary(target, like.st_mode & 07777, &name);
  if (fd < 0) return false;
  // Readable by whoever reads the file, where this user may give it the file's owner or group.
  if (::fchown(fd, like.st_uid, like.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  if (!WriteAll(fd, old) || ::fsync(fd) != 0 || ::rename(name.c_str(), CopyOf(target).c_str()) != 0) {
    DiscardTemporary(fd, name);
    return false;
  }
  SyncDirectoryOf(target);
  *copyFd = fd;
  return true;
}

bool AdoptCopy(const std::string& target, int* copyFd) {
  const std::string copy = CopyOf(target);
  const int fd = OpenRegular(copy);
  if (fd < 0) return false;
  // (readers hold it only while they read it)
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int reason = errno;
      ::close(fd);
      errno = reason;
      return false;
    }
  }
  *copyFd = fd;
  return true;
}

bool OverwriteFile(const std::string& path, const std::string& text) {
  // (a file this user may write but not read is written without the way back)
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  const bool readable = fd >= 0;
  if (!readable) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  auto fail = [fd](int reason) {
    ::close(fd);
    errno = reason;
    return false;
  };
  // Readers wait for the write (or read the copy) from here until the file is closed.
  if (const int guard = WriteGuard(fd, F_WRLCK, true); guard != 0 && guard != EINVAL) return fail(guard);
  struct stat st {};
  std::string old;
  if (::fstat(fd, &st) != 0 || (readable && !ReadAll(fd, static_cast<size_t>(st.st_size), &old))) return fail(errno);
  if (text.size() > static_cast<size_t>(st.st_size)) {
    const int room = ::posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
    if (room != 0 && room != EOPNOTSUPP && room != EINVAL) return fail(room);
  }
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, text) &&
            ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
  int reason = ok ? 0 : errno;
  if (!ok && readable && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, old)) {
    (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
    ::fsync(fd);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  errno = reason;
  return ok;
}

bool DropCopy(const std::string& target, int copyFd) {
  const bool unlinked = ::unlink(CopyOf(target).c_str()) == 0;
  const bool removed = unlinked || errno == ENOENT;
  const int reason = errno;
  if (unlinked) SyncDirectoryOf(target);
  if (copyFd >= 0) ::close(copyFd);
  errno = reason;
  return removed;
}

bool ReadVersion(int fd, const std::string& target, Version* out) {
  const std::string copy = CopyOf(target);
  *out = Version();
  for (int attempt = 0;; ++attempt) {
    const int guard = WriteGuard(fd, F_RDLCK, attempt >= kCopyTries);
    if (guard == EAGAIN || guard == EACCES) {
      // An in-place write is under way: its copy is the whole old text.
      if (ReadHeldCopy(copy, &out->text)) return ::fstat(fd, &out->file) == 0;
      continue;
    }
    if (guard != 0 && guard != EINVAL) {
      errno = guard;
      return false;
    }
    bool read = ::fstat(fd, &out->file) == 0 && ReadAll(fd, static_cast<size_t>(out->file.st_size), &out->text);
    const int reason = errno;
    if (read) ExamineCopy(copy, out);
    if (guard == 0) WriteGuard(fd, F_UNLCK, false);
    errno = reason;
    return read;
  }
}

}  // namespace ini_disk
