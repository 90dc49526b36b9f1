#pragma once
// Shared between the GUI thread host and the window layer; not part of the library's interface.
#include <functional>

namespace platform::gui_internal {

// Called on the GUI thread when its application is about to go: destroys every window of ours.
void DestroyAllWindows();
// True once the application we served has gone: widgets are then never deleted.
bool ApplicationGone();
// True on a platform without a window system (offscreen, minimal): no raise, no mouse grab.
bool WindowlessPlatform();

}  // namespace platform::gui_internal
