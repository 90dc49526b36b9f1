// The process's one registry of message names (this library exists once per process).
#include "platform/registered_messages.h"

#include <mutex>
#include <unordered_map>

namespace platform {

UINT RegisterWindowMessage(const std::string& name) {
  static std::mutex mutex;
  static std::unordered_map<std::string, UINT> ids;
  static UINT next = 0xC000;
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = ids.find(name);
  if (it != ids.end()) return it->second;
  if (next > 0xFFFF) return 0;
  ids.emplace(name, next);
  return next++;
}

}  // namespace platform
