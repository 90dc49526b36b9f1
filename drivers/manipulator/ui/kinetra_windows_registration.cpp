// Linked into the library itself (not through the static window library, whose unused objects the
// linker would drop): loading the library makes its exported functions build the main window.
#include "drivers/manipulator/ui/kinetra_window_adapter.h"

namespace {
struct RegisterMainWindow {
  RegisterMainWindow() { KinetraWindowAdapter::Register(); }
} g_registerMainWindow;
}  // namespace
