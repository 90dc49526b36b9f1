// Drives a real X server the way a user does: finds top-level windows by their title, gives one
// the keyboard focus, types keys and clicks through the XTest extension, and reads pixels back
// from the server (not from the program's own idea of its widgets).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "picture_facts.h"

namespace xscreen {

struct Window {
  unsigned long id = 0;
  std::string title;
  int x = 0, y = 0;  // position on the screen
  int width = 0, height = 0;
};

class Screen {
 public:
  // Opens $DISPLAY (or `display`); throws std::runtime_error when no server answers.
  explicit Screen(const std::string& display = {});
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Mapped windows that carry a title, top-most last.
  std::vector<Window> Windows();
  // The first mapped window whose title contains `part`.
  std::optional<Window> Find(const std::string& part);
  // Waits for such a window, up to `limit`.
  std::optional<Window> WaitFor(const std::string& part, std::chrono::milliseconds limit);
  // Waits until no mapped window's title contains `part`.
  bool WaitGone(const std::string& part, std::chrono::milliseconds limit);

  // Focuses `window` and presses each key in turn; a key is a keysym name ("Return", "Escape",
  // "Tab", "a") optionally prefixed by modifiers ("ctrl+s", "shift+Tab").
  void Keys(const Window& window, const std::vector<std::string>& keys);
  // Types printable text into the focused `window`.
  void Type(const Window& window, const std::string& text);
  // Left click at (x, y) inside `window`, wherever the window stands at the time.
  void Click(const Window& window, int x, int y);
  // Right click there (what opens a context menu).
  void RightClick(const Window& window, int x, int y);

  // The window's pixels (or the whole screen), read from the server.
  QImage Grab(const std::optional<Window>& window = std::nullopt);

 private:
  void Focus(const Window& window);
  void Press(const Window& window, int x, int y, unsigned button);
  void* display_;
};

// Keeps the screen's picture as <name>.png in the folder $ORVEX_SCREENSHOTS names (build/screenshots
// for the tests on a screen), for a person to look at; true when it was written or no folder is named.
bool KeepPicture(Screen& screen, const std::string& name);

}  // namespace xscreen
