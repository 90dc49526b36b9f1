#pragma once
// Shared between the GUI thread host and the window layer; not part of the library's interface.
#include <cstdint>
#include <functional>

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

// Marks a dialog or modal form of ours running on the GUI thread for its scope: work given to
// RunWhenUnwound waits until none runs.
class ModalRun {
 public:
  ModalRun();
  ~ModalRun();
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;
};

}  // namespace platform::gui_internal
