/*
 * Ignores SIGXFSZ if it still has its default action, so writing past the file size limit fails
 * instead of killing the process.
 */
#include "platform/file_size_signal.h"

#include <csignal>

namespace platform {

void KeepRunningPastFileSizeLimit() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform
