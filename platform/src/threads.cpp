// Thread ids and names from the kernel.
#include "platform/threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

uint32_t CurrentThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

void SetCurrentThreadName(const std::string& name) {
  // The kernel keeps 15 bytes and the terminating zero; cut before a partial UTF-8 sequence.
  size_t n = name.size() < 15 ? name.size() : 15;
  if (n < name.size())
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  ::pthread_setname_np(::pthread_self(), name.substr(0, n).c_str());
}

}  // namespace platform
