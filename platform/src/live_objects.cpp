/*
 * Keeps one mutex-guarded table from object address to kind, so that a raw pointer can be tested
 * for being a live object of the expected kind without being dereferenced.
 */
#include "platform/live_objects.h"

#include <mutex>
#include <unordered_map>

namespace platform {

namespace {
struct LiveObjectRegistry {
  std::mutex mutex;
  std::unordered_map<const void*, uint32_t> kinds;
};
// Never destroyed: objects may unregister from static destructors of any module.
LiveObjectRegistry& TheRegistry() {
  static LiveObjectRegistry* registry = new LiveObjectRegistry();
  return *registry;
}
}  // namespace

void RegisterLiveObject(const void* object, uint32_t kind) {
  if (object == nullptr) return;
  LiveObjectRegistry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  r.kinds[object] = kind;
}

void UnregisterLiveObject(const void* object, uint32_t kind) {
  LiveObjectRegistry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto it = r.kinds.find(object);
  // The kind must match: if the address was registered again under another kind, a late call for
  // the old one leaves the new entry alone.
  if (it != r.kinds.end() && it->second == kind) r.kinds.erase(it);
}

bool IsLiveObject(const void* object, uint32_t kind) {
  LiveObjectRegistry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto it = r.kinds.find(object);
  return it != r.kinds.end() && it->second == kind;
}

}  // namespace platform
