#pragma once
// Named mutexes shared by the processes of one user: an advisory flock on a lock file whose name
// is a hash of the mutex name, so no name can reach another path. Two holders conflict whether
// they are in one process or two; the kernel releases the lock when the process ends.
#include <string>

#include "platform/api.h"

namespace platform {

class PLATFORM_API NamedMutex {
 public:
  // Creates the mutex, or finds that it exists already (held by this or another process); in
  // that case this object holds nothing.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool AlreadyExists() const { return alreadyExists_; }
  bool Held() const { return fd_ >= 0; }
  // Why the mutex could not be created (empty when it was, or when it exists already).
  const std::string& Error() const { return error_; }
  void Close();  // releases it; the destructor does too

  // True when some holder has the mutex now (opening an existing mutex by name).
  static bool Exists(const std::string& name);
  // The lock file standing for a name: $XDG_RUNTIME_DIR (else /tmp) / orvex-<uid>-<hash>.lock.
  static std::string LockFilePath(const std::string& name);

 private:
  int fd_ = -1;
  bool alreadyExists_ = false;
  std::string error_;
};

}  // namespace platform
