// Linked into the library itself (not through the static window library, whose unused objects the
// linker would drop): loading the library makes its exported functions and its object interface
// build their windows.
#include "drivers/manipulator/ui/calibration/calibration_windows.h"
#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"
#include "drivers/manipulator/ui/kinetra_window_adapter.h"
#include "drivers/manipulator/ui/object_interface_window_adapter.h"
#include "drivers/manipulator/ui/setup/setup_window_factory.h"

namespace {
struct RegisterWindows {
  RegisterWindows() {
    KinetraWindowAdapter::Register();
    ObjectInterfaceWindowAdapter::Register();
    SetupWindowFactory::Register();
    MotorSetupPages::Register();
    CalibrationWindows::Register();
  }
} g_registerWindows;
}  // namespace
