/*
 * Hands SecondaryWindows a function that builds a TManipulatorSetupForm for the given owner and
 * returns it, owned by the caller, as a ManipulatorSetupWindow.
 */
#include "drivers/manipulator/ui/setup/setup_window_factory.h"

#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/setup/tmanipulatorsetupform.h"

void SetupWindowFactory::Register() {
  SecondaryWindows::SetSetupFactory(
      [](QWidget* owner) -> std::unique_ptr<ManipulatorSetupWindow> { return std::make_unique<TManipulatorSetupForm>(owner); });
}
