#include "drivers/manipulator/host/kinetra_main_window.h"

#include <mutex>

namespace {
std::mutex g_mutex;
KinetraMainWindow::Factory g_factory;
}  // namespace

void KinetraMainWindow::SetFactory(Factory factory) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_factory = std::move(factory);
}

KinetraMainWindow* KinetraMainWindow::Create(HWND host, bool show) {
  Factory factory;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    factory = g_factory;
  }
  return factory ? factory(host, show) : nullptr;
}
