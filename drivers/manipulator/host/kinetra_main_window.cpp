#include "drivers/manipulator/host/kinetra_main_window.h"

#include <mutex>

namespace {
struct Registry {
  std::mutex mutex;
  KinetraMainWindow::Factory factory;
};
// Made on first use: the window module registers from a static constructor of its own.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

void KinetraMainWindow::SetFactory(Factory factory) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  r.factory = std::move(factory);
}

KinetraMainWindow* KinetraMainWindow::Create(HWND host, bool show) {
  Factory factory;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    factory = r.factory;
  }
  return factory ? factory(host, show) : nullptr;
}
