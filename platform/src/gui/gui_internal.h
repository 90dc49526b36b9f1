#pragma once
// Shared between the GUI thread host and the window layer; not part of the library's interface.
#include <cstdint>
#include <functional>

#include "platform/module_identity.h"

class QWidget;

namespace platform {
class VclForm;
}

namespace platform::gui_internal {

// Called on the GUI thread when its application is about to go: destroys every window of ours.
void DestroyAllWindows();
// True once the application we served has gone: widgets are then never deleted.
bool ApplicationGone();
// True on a platform without a window system (offscreen, minimal): no raise, no mouse grab.
bool WindowlessPlatform();
// Runs the form modally with play acting inside its modal loop (GUI thread); a form play leaves
// open is cancelled. The form's modal result.
int32_t PlayModal(VclForm& form, const std::function<void(VclForm&)>& play);

// Marks a dialog or modal form of ours running on the GUI thread for its scope, as the module's
// whose code asked for it: work a module gave to RunWhenUnwound waits until none of its own runs
// (another module's may, when nothing else runs beneath it).
class ModalRun {
 public:
  explicit ModalRun(ModuleId module);
  ~ModalRun();
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

 private:
  ModuleId module_;
};

// Dialogs belong to the module whose code asked for them (module_identity.h).
// The module that asked for the dialog this thread runs now: the service sets it for the call and
// carries it to the GUI thread with the dialog. Null outside.
ModuleId AskingModule();
class AskingModuleScope {
 public:
  explicit AskingModuleScope(ModuleId module);
  ~AskingModuleScope();
  AskingModuleScope(const AskingModuleScope&) = delete;
  AskingModuleScope& operator=(const AskingModuleScope&) = delete;

 private:
  ModuleId previous_;
};
// The module whose code made the form the widget lies in; null when it lies in none.
ModuleId WindowModule(const QWidget* widget);

}  // namespace platform::gui_internal
