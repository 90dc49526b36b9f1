/*
 * Supplies the two factories that build a setup or calibration window on the GUI thread and wrap
 * it so that its refresh and deletion run there as well. Register hands them to
 * ObjectInterfaceWindows; a factory returns null when SecondaryWindows has none of that kind or no
 * window came out. The lambdas capture locals by reference, which relies on the call waiting for
 * them to finish.
 */
#include "drivers/manipulator/ui/object_interface_window_adapter.h"

#include <type_traits>

#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "platform/gui_thread.h"

namespace {

// Owns one window made on the GUI thread; its destructor deletes it there.
template <typename Window>
class GuiOwned : public ObjectInterfaceWindow {
 public:
  explicit GuiOwned(std::unique_ptr<Window> window) : window_(std::move(window)) {}
  ~GuiOwned() override {
    // Released first, so the member's own destructor, which runs on the caller's thread, finds
    // nothing to delete.
    Window* window = window_.release();
    platform::RunOnGuiAndWait([window] { delete window; });
  }
  void* Form() override { return window_->Form(); }
  void Refresh() override {
    // Decided at compile time, so RebuildAxisPanels is required of the calibration window alone;
    // for the setup window Refresh does nothing.
    if constexpr (std::is_same_v<Window, ManipulatorCalibrationWindow>) {
      Window* window = window_.get();
      platform::RunOnGuiAndWait([window] { window->RebuildAxisPanels(); });
    }
  }

 private:
  std::unique_ptr<Window> window_;
};

std::unique_ptr<ObjectInterfaceWindow> MakeSetup(Manipulator* manipulator, Observer* observer) {
  if (!SecondaryWindows::HasSetupFactory()) return nullptr;  // no GUI thread is started for nothing
  std::unique_ptr<ManipulatorSetupWindow> window;
  platform::RunOnGuiAndWait([&] {
    window = SecondaryWindows::MakeSetup(nullptr);
    if (!window) return;
    window->SetManipulator(manipulator);
    if (observer != nullptr) window->Attach(observer);
  });
  // Null both when the factory made nothing and when the GUI call never ran.
  if (!window) return nullptr;
  return std::make_unique<GuiOwned<ManipulatorSetupWindow>>(std::move(window));
}

std::unique_ptr<ObjectInterfaceWindow> MakeCalibration(Manipulator* manipulator, Observer*) {
  if (!SecondaryWindows::HasCalibrationFactory()) return nullptr;
  std::unique_ptr<ManipulatorCalibrationWindow> window;
  platform::RunOnGuiAndWait([&] {
    window = SecondaryWindows::MakeCalibration(nullptr);
    if (window) window->SetManipulator(manipulator);
  });
  if (!window) return nullptr;
  return std::make_unique<GuiOwned<ManipulatorCalibrationWindow>>(std::move(window));
}

}  // namespace

void ObjectInterfaceWindowAdapter::Register() {
  ObjectInterfaceWindows::SetSetupFactory(MakeSetup);
  ObjectInterfaceWindows::SetCalibrationFactory(MakeCalibration);
}
