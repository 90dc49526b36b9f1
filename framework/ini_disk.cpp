#include "framework/ini_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ini_disk {
namespace {

const char kTemporaryMark[] = ".saving.";
const char kTemporaryUnique[] = "XXXXXX";
const char kCopyEnding[] = ".previous";
const char kBackupEnding[] = ".bak";
// The mark of a file being written in place: the name of its copy.
const char kCopyMark[] = "user.orvex.previous";
// How often a reader that met an in-place write looks for its copy before it waits for the write.
constexpr int kCopyTries = 100;
constexpr int kMaxBackups = 1000;

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The write guard, and the read lock readers take against it, on the whole file: 0 when taken, else
// the error (EAGAIN while the other kind is held; EINVAL where the system has no such locks, and
// the file goes unguarded).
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

bool WriteAt(int fd, const char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadWhole(int fd, std::string* text) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && ReadAll(fd, static_cast<size_t>(st.st_size), text);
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

// Gives the new file at fd the mode of like and, where this user may, its owner or group: it is
// readable by whoever reads the file, and by nobody else.
void TakeLikeness(int fd, const struct stat& like) {
  if (::fchown(fd, like.st_uid, like.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  (void)!::fchmod(fd, like.st_mode & 07777);
}

// The copy of the file open at fd: the one its mark names, where that lies beside a name of this
// very file (a mark never leads a reader elsewhere); else the one beside target. *marked tells
// whether the file carries a mark at all.
std::string CopyFor(int fd, const std::string& target, bool* marked = nullptr) {
  char name[PATH_MAX];
  const ssize_t length = ::fgetxattr(fd, kCopyMark, name, sizeof name);
  if (marked != nullptr) *marked = length > 0;
  if (length > 0) {
    const std::string copy(name, static_cast<size_t>(length));
    struct stat file {}, named {};
    if (EndsWith(copy, kCopyEnding) && ::fstat(fd, &file) == 0 &&
        ::stat(copy.substr(0, copy.size() - std::strlen(kCopyEnding)).c_str(), &named) == 0 &&
        file.st_dev == named.st_dev && file.st_ino == named.st_ino)
      return copy;
  }
  return CopyOf(target);
}

// The copy of a live in-place write (its writer holds its lock): read while the file is written.
bool ReadHeldCopy(const std::string& copy, std::string* text) {
  const int fd = OpenRegular(copy);
  if (fd < 0) return false;
  const bool held = !FlockWithoutWaiting(fd, LOCK_SH) && errno == EWOULDBLOCK;
  const bool read = held && ReadWhole(fd, text);
  ::close(fd);
  return read;
}

// Whether the file is torn: an in-place write died in the middle, leaving a NUL byte in it, and its
// mark or its copy. (A NUL byte alone is a file damaged otherwise: it is read as it is.)
bool Torn(int fd, const std::string& text, const std::string& target) {
  if (std::memchr(text.data(), '\0', text.size()) == nullptr) return false;
  bool marked = false;
  CopyFor(fd, target, &marked);
  struct stat st {};
  return marked || ::lstat(CopyOf(target).c_str(), &st) == 0;
}

// Looks for the copy of the file just read (under the readers' lock, or the save lock: no write
// changes it meanwhile). True when a copy identical to the file lies beside it (copyPath).
bool LookAtCopy(int fd, const std::string& target, Version* out) {
  if (Torn(fd, out->text, target)) {
    // Its copy is the whole old text (a copy under its name is always whole).
    out->copyPath = CopyFor(fd, target);
    std::string text;
    const int copyFd = OpenRegular(out->copyPath);
    const bool read = copyFd >= 0 && ReadWhole(copyFd, &text);
    out->copyError = errno;
    if (copyFd >= 0) ::close(copyFd);
    if (read && text == out->text) return true;  // (no byte of it was changed)
    out->copy = read ? Version::Copy::Read : Version::Copy::Unreadable;
    out->text = read ? std::move(text) : std::string();
    return false;
  }
  // Whole. A copy that a save holds is that save's: it waits for this read to end before it changes
  // the file.
  const std::string copy = CopyFor(fd, target);
  const int copyFd = OpenRegular(copy);
  if (copyFd < 0) {
    // (one that cannot be read is not needed either; a link or no file at all is none)
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
      out->copy = Version::Copy::Left;
      out->copyPath = copy;
    }
    return false;
  }
  std::string text;
  const bool held = !FlockWithoutWaiting(copyFd, LOCK_SH);
  const bool identical = !held && ReadWhole(copyFd, &text) && text == out->text;
  ::close(copyFd);
  if (!held) out->copyPath = copy;
  if (!held && !identical) out->copy = Version::Copy::Left;
  return identical;
}

// Removes the copy of the whole file open at fd where it is still identical to it, under the save
// lock (taken here, without waiting, unless the caller holds it): no save then changes the file or
// puts a copy of its own in that place. False when it stays.
bool RemoveIdenticalCopy(int fd, const std::string& copy, bool saveLockHeld) {
  if (!saveLockHeld && !FlockWithoutWaiting(fd, LOCK_EX)) return false;
  const int copyFd = OpenRegular(copy);
  std::string file, kept;
  const bool identical =
      copyFd >= 0 && ReadWhole(fd, &file) && ReadWhole(copyFd, &kept) && file == kept && StillNamed(copyFd, copy);
  const bool removed = identical && ::unlink(copy.c_str()) == 0;
  if (removed) SyncDirectoryOf(copy);
  if (copyFd >= 0) ::close(copyFd);
  if (!saveLockHeld) ::flock(fd, LOCK_UN);
  return removed;
}

// Step 1 of an in-place write: the old text as the copy, synced and held; its descriptor, or -1.
int KeepCopy(const std::string& target, const std::string& old, const struct stat& like) {
  std::string name;
  const int fd = CreateTemporary(target, like.st_mode & 07777, &name);
  if (fd < 0) return -1;
  TakeLikeness(fd, like);
  if (!WriteAll(fd, old) || ::fsync(fd) != 0 || ::rename(name.c_str(), CopyOf(target).c_str()) != 0) {
    DiscardTemporary(fd, name);
    return -1;
  }
  SyncDirectoryOf(target);
  return fd;
}

// Or the copy a save that did not finish left, held; its descriptor, or -1. (Readers hold it only
// while they read it.)
int AdoptCopy(const std::string& copy) {
  const int fd = OpenRegular(copy);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int reason = errno;
      ::close(fd);
      errno = reason;
      return -1;
    }
  }
  return fd;
}

// Step 2: 0, or why the file could not be marked.
int Mark(int fd, const std::string& copy) {
  if (::fsetxattr(fd, kCopyMark, copy.data(), copy.size(), 0) != 0) return errno;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Step 3: 0, or why the text could not be written. *torn: given, whether the file is torn already
// (what it holds is then never put back); returned, whether it is left torn.
int Overwrite(int fd, const std::string& text, const std::string& old, bool* torn) {
  const bool wasTorn = *torn;
  if (const int guard = WriteGuard(fd, F_WRLCK, true); guard != 0 && guard != EINVAL) return guard;
  struct stat st {};
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  // The room first, the size kept: the file's text stays as it is.
  if (error == 0 && text.size() > static_cast<size_t>(st.st_size) &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL)
    error = errno;
  if (error == 0) {
    *torn = true;
    const char nul = '\0';
    const size_t rest = text.empty() ? 0 : text.size() - 1;
    const bool written = WriteAt(fd, &nul, 1, 0) && ::fsync(fd) == 0 &&
                         WriteAt(fd, text.data() + text.size() - rest, rest, static_cast<off_t>(text.size() - rest)) &&
                         ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0 &&
                         WriteAt(fd, text.data(), text.size() - rest, 0) && ::fsync(fd) == 0;
    if (written) {
      *torn = false;
    } else {
      error = errno;
      if (!wasTorn && WriteAt(fd, old.data(), old.size(), 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 &&
          ::fsync(fd) == 0)
        *torn = false;
    }
  }
  WriteGuard(fd, F_UNLCK, false);
  return error;
}

// Step 4: the copy goes, and is let go; false (errno) when it could not be removed.
bool DropCopy(const std::string& copy, int copyFd) {
  const bool removed = RemoveCopy(copy);
  const int reason = errno;
  ::close(copyFd);
  errno = reason;
  return removed;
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

bool KeepBackup(const std::string& target, const std::string& text, const struct stat& like, std::string* name) {
  const std::string base = target + kBackupEnding;
  for (int n = 0; n < kMaxBackups; ++n) {
    const std::string candidate = n == 0 ? base : base + "." + std::to_string(n);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    TakeLikeness(fd, like);
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      const int reason = errno;
      ::unlink(candidate.c_str());
      errno = reason;
      return false;
    }
    *name = candidate;
    return true;
  }
  errno = EEXIST;
  return false;
}

std::string CopyOf(const std::string& target) { return target + kCopyEnding; }

bool RemoveCopy(const std::string& copy) {
  const bool unlinked = ::unlink(copy.c_str()) == 0;
  const bool removed = unlinked || errno == ENOENT;
  const int reason = errno;
  if (unlinked) SyncDirectoryOf(copy);
  errno = reason;
  return removed;
}

InPlace WriteInPlace(int fd, const std::string& target, const std::string& text, const struct stat& like,
                     const std::string& adopt, std::string* copy) {
  *copy = adopt.empty() ? CopyOf(target) : adopt;
  std::string old;
  if (adopt.empty() && !ReadWhole(fd, &old)) return InPlace::CopyFailed;
  const int copyFd = adopt.empty() ? KeepCopy(target, old, like) : AdoptCopy(adopt);
  if (copyFd < 0) return InPlace::CopyFailed;
  // Unmarked, a file with other names would be read torn through them, should the write die.
  if (const int unmarked = Mark(fd, *copy); unmarked != 0 && like.st_nlink > 1) {
    if (adopt.empty()) DropCopy(*copy, copyFd);
    else ::close(copyFd);
    errno = unmarked;
    return InPlace::Unmarked;
  }
  bool torn = !adopt.empty();
  if (const int error = Overwrite(fd, text, old, &torn); error != 0) {
    if (torn) {
      ::close(copyFd);
    } else {
      ::fremovexattr(fd, kCopyMark);
      DropCopy(*copy, copyFd);
    }
    errno = error;
    return torn ? InPlace::Torn : InPlace::Failed;
  }
  ::fremovexattr(fd, kCopyMark);
  return DropCopy(*copy, copyFd) ? InPlace::Written : InPlace::CopyLeft;
}

bool ReadVersion(int fd, const std::string& target, bool saveLockHeld, Version* out) {
  *out = Version();
  for (int attempt = 0;; ++attempt) {
    // Every writer holds the save lock: its holder meets no write and goes unguarded (as where the
    // system has no such locks).
    const int guard = saveLockHeld ? EINVAL : WriteGuard(fd, F_RDLCK, attempt >= kCopyTries);
    if (guard == EAGAIN || guard == EACCES) {
      // An in-place write is under way: its copy is the whole old text.
      if (ReadHeldCopy(CopyFor(fd, target), &out->text)) return ::fstat(fd, &out->file) == 0;
      continue;
    }
    if (guard != 0 && guard != EINVAL) {
      errno = guard;
      return false;
    }
    const bool read = ::fstat(fd, &out->file) == 0 && ReadAll(fd, static_cast<size_t>(out->file.st_size), &out->text);
    const int reason = errno;
    const bool identicalCopy = read && LookAtCopy(fd, target, out);
    if (guard == 0) WriteGuard(fd, F_UNLCK, false);
    // (once the readers' lock is let go: a save waiting for it holds the save lock)
    if (identicalCopy && RemoveIdenticalCopy(fd, out->copyPath, saveLockHeld)) {
      out->copyPath.clear();
    } else if (identicalCopy) {
      out->copy = Version::Copy::Left;
    }
    errno = reason;
    return read;
  }
}

}  // namespace ini_disk
