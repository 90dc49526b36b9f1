#pragma once
// Advisory locks: what named mutexes (on lock files of their own) and the INI store's save lock (on
// the settings file itself) are made of. flock belongs to the open file, so two holders conflict in
// one process as across processes, whatever their users, and the kernel releases the lock when its
// holder dies.
#include <string>

#include "platform/api.h"

namespace platform {

// The folder for per-user run-time files such as the named mutexes' lock files: $XDG_RUNTIME_DIR
// when it names an existing absolute folder, else /tmp.
PLATFORM_API std::string RuntimeDirectory();

enum class LockFileResult { Taken, Busy, Failed };

// Opens the lock file at path (creating it with mode 0600, never through a symbolic link; it
// must be a regular file of this user) and takes an exclusive lock on it without waiting.
// Taken: *fd is the open file holding the lock. Busy: another open file holds it. Failed:
// *error says why.
PLATFORM_API LockFileResult TakeLockFile(const std::string& path, int* fd, std::string* error);

// Takes an exclusive lock on the open file fd without waiting (any open mode will do). Busy:
// another open file holds it. Failed: *error gives the system's reason.
PLATFORM_API LockFileResult LockOpenFile(int fd, std::string* error);

}  // namespace platform
