/*
 * Works over one Xlib connection: it walks the window tree for titled windows on view, sends input
 * as XTest events and copies pixels from the root window. A search is a new walk each time, and
 * the waits repeat it until it succeeds or time runs out. Keys and clicks raise and focus their
 * target first, because a fake key event names no window and goes to whichever holds the focus.
 * The steps that send input end with XSync, so the server has handled them before the caller goes
 * on.
 */
#include "x_screen.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

namespace xscreen {
namespace {

::Display* D(void* display) { return static_cast<::Display*>(display); }

// A window found a moment ago may be gone (closed, unmapped) by the time it is raised, focused or
// clicked: the key or click then reaches whatever stands there, as a person's would. Any other
// error ends the test program, as Xlib's own handler does.
int TolerateGoneWindows(::Display* display, XErrorEvent* error) {
  // BadMatch is what XSetInputFocus raises for a window that is no longer viewable. Returning lets
  // Xlib carry on with the request dropped.
  if (error->error_code == BadWindow || error->error_code == BadMatch) return 0;
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  std::abort();
}

std::string Title(::Display* display, ::Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so up to 16384 bytes of title are read. A window without the
  // property leaves `data` null.
  if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  // Windows that set only the older WM_NAME property are still found by title.
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// Where the window's top-left corner stands on the root window now.
std::pair<int, int> OriginOnRoot(::Display* display, ::Window window) {
  int x = 0, y = 0;
  ::Window child;
  // The x and y of XWindowAttributes are relative to the parent, which may be a window manager's
  // frame. A window at (4, 24) inside a borderless frame at (100, 50) gives (104, 74) here.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

// Walks depth first, a parent before its children and siblings from bottom to top, as XQueryTree
// lists them. A window that is not viewable ends its branch, since nothing below it can be
// viewable either. The root is walked but not listed, and an untitled window is skipped while its
// children are still searched.
void Collect(::Display* display, ::Window root, ::Window window, std::vector<Window>& out) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  if (window != root && attributes.map_state != IsViewable) return;
  if (window != root) {
    std::string title = Title(display, window);
    if (!title.empty()) {
      const auto [x, y] = OriginOnRoot(display, window);
      out.push_back({window, title, x, y, attributes.width, attributes.height});
    }
  }
  ::Window rootReturn, parent, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) Collect(display, root, children[i], out);
    if (children) XFree(children);
  }
}

// The predicate runs before the clock is read, so a limit of zero still tests once. With 120 ms it
// is tested at about 0, 50, 100 and 150 ms before giving up.
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Presses `code` with the given modifier key codes held.
void Press(::Display* display, KeyCode code, const std::vector<KeyCode>& modifiers) {
  for (KeyCode m : modifiers) XTestFakeKeyEvent(display, m, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  // Each modifier must be released, or the server would hold it down for the keys that follow.
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
    XTestFakeKeyEvent(display, *m, False, CurrentTime);
  XSync(display, False);
}

// XTest presses key codes, not symbols, so the symbol is looked up in the server's keyboard map.
// On a US layout "A" shares its key with "a" on the first level, so Shift is added to the caller's
// modifiers.
void PressSym(::Display* display, KeySym sym, std::vector<KeyCode> modifiers) {
  KeyCode code = XKeysymToKeycode(display, sym);
  if (!code) throw std::runtime_error("no key on this keyboard for keysym " + std::to_string(sym));
  // A symbol on the shifted level of its key needs Shift held.
  if (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym)
    modifiers.push_back(XKeysymToKeycode(display, XK_Shift_L));
  Press(display, code, modifiers);
}

}  // namespace

Screen::Screen(const std::string& display) {
  display_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!display_) throw std::runtime_error("cannot open the X display");
  // The handler is process-wide: it serves other Xlib connections of the program too.
  XSetErrorHandler(TolerateGoneWindows);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(D(display_), &event, &error, &major, &minor)) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    XCloseDisplay(D(display_));
    throw std::runtime_error("the X server has no XTest extension");
  }
}

Screen::~Screen() { XCloseDisplay(D(display_)); }

std::vector<Window> Screen::Windows() {
  std::vector<Window> out;
  ::Display* display = D(display_);
  XGrabServer(display);  // a consistent tree while it is walked
  Collect(display, DefaultRootWindow(display), DefaultRootWindow(display), out);
  XUngrabServer(display);
  // The ungrab waits in Xlib's buffer until it is sent; without this other clients would stay
  // blocked.
  XSync(display, False);
  return out;
}

// The match is case-sensitive, and the first hit in walk order wins, so a titled parent comes
// before its titled child.
std::optional<Window> Screen::Find(const std::string& part) {
  for (const Window& w : Windows())
    if (w.title.find(part) != std::string::npos) return w;
  return std::nullopt;
}

std::optional<Window> Screen::WaitFor(const std::string& part, std::chrono::milliseconds limit) {
  std::optional<Window> found;
  // `found` is overwritten on each try, so it is empty after a timeout.
  WaitUntil([&] { return (found = Find(part)).has_value(); }, limit);
  return found;
}

bool Screen::WaitGone(const std::string& part, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return !Find(part).has_value(); }, limit);
}

void Screen::Focus(const Window& window) {
  ::Display* display = D(display_);
  XRaiseWindow(display, window.id);
  XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
  XSync(display, False);
}

void Screen::Keys(const Window& window, const std::vector<std::string>& keys) {
  ::Display* display = D(display_);
  Focus(window);
  static const std::map<std::string, KeySym> kModifiers = {
      {"ctrl", XK_Control_L}, {"shift", XK_Shift_L}, {"alt", XK_Alt_L}};
  for (const std::string& key : keys) {
    std::vector<KeyCode> modifiers;
    std::string rest = key;
    // Strips one modifier per turn: "ctrl+shift+Tab" collects Control, then Shift, and leaves
    // "Tab". An unknown name throws after the earlier keys in the list have already been pressed.
    // An empty list only focuses the window.
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
      auto m = kModifiers.find(rest.substr(0, plus));
      if (m == kModifiers.end()) throw std::runtime_error("unknown modifier in " + key);
      modifiers.push_back(XKeysymToKeycode(display, m->second));
      rest = rest.substr(plus + 1);
    }
    KeySym sym = XStringToKeysym(rest.c_str());
    if (sym == NoSymbol) throw std::runtime_error("unknown key name " + rest);
    PressSym(display, sym, modifiers);
  }
}

void Screen::Type(const Window& window, const std::string& text) {
  Focus(window);
  // Characters are checked as they are typed, so those before a rejected one have already been
  // sent.
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) throw std::runtime_error("Type takes printable ASCII only");
    PressSym(D(display_), KeySym(c), {});  // Latin-1 keysyms equal their character codes
  }
}

void Screen::Click(const Window& window, int x, int y) { Press(window, x, y, 1); }

void Screen::RightClick(const Window& window, int x, int y) { Press(window, x, y, 3); }

void Screen::Press(const Window& window, int x, int y, unsigned button) {
  ::Display* display = D(display_);
  Focus(window);
  // Where the window is now: a program may still place or resize it after it was found.
  const auto [left, top] = OriginOnRoot(display, window.id);
  // A button event carries no position, so the pointer has to be moved first.
  XTestFakeMotionEvent(display, DefaultScreen(display), left + x, top + y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

QImage Screen::Grab(const std::optional<Window>& window) {
  ::Display* display = D(display_);
  ::Window root = DefaultRootWindow(display);
  XWindowAttributes rootAttributes;
  XGetWindowAttributes(display, root, &rootAttributes);
  // The screen's pixels over the window's rectangle: what a user sees there, popups included.
  int x = 0, y = 0, w = rootAttributes.width, h = rootAttributes.height;
  if (window) {
    // XGetImage fails on a rectangle that reaches outside the root, so it is clipped. A window at
    // x = -10 with width 300 gives x = 0 and w = 290; one wholly off the screen gives a null
    // image. The position is the one recorded when the window was found.
    x = std::max(0, window->x);
    y = std::max(0, window->y);
    w = std::min(window->x + window->width, rootAttributes.width) - x;
    h = std::min(window->y + window->height, rootAttributes.height) - y;
  }
  if (w <= 0 || h <= 0) return {};
  XImage* image = XGetImage(display, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!image) return {};
  QImage out(w, h, QImage::Format_RGB32);
  // This layout matches QImage's RGB32 on a little-endian host, so whole rows can be copied.
  bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
               image->green_mask == 0xff00 && image->blue_mask == 0xff &&
               image->byte_order == LSBFirst;
  for (int row = 0; row < h; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(row));
    if (plain) {
      const auto* source = reinterpret_cast<const uint32_t*>(image->data + row * image->bytes_per_line);
      std::copy(source, source + w, line);
    } else {
      for (int col = 0; col < w; ++col) {
        unsigned long p = XGetPixel(image, col, row);
        // Scales a channel of any width to 0..255. For the red mask 0xf800 the shift is 11 and the
        // maximum 31, so 31 becomes 255 and 16 becomes 131. A zero mask has no lowest bit to find
        // and would divide by zero.
        auto channel = [&](unsigned long mask) {
          if (!mask) return 0u;
          int shift = __builtin_ctzl(mask);
          return unsigned(((p & mask) >> shift) * 255 / (mask >> shift));
        };
        line[col] = qRgb(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
      }
    }
  }
  XDestroyImage(image);
  return out;
}

// A picture of the same name is replaced. A folder that cannot be created throws, while a failed
// save returns false.
bool KeepPicture(Screen& screen, const std::string& name) {
  const char* folder = std::getenv("ORVEX_SCREENSHOTS");
  if (folder == nullptr) return true;
  std::filesystem::create_directories(folder);
  return screen.Grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace xscreen
