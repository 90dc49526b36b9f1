/*
 * Gives windows the numeric vocabulary of Win32: message ids, key codes, styles and flags. The
 * enumerations are unscoped, so their flags combine with | and pass as plain integers. Two 16-bit
 * values share one message parameter: MAKELPARAM and MAKEWPARAM pack them, LOWORD and HIWORD take
 * them apart unsigned, and the GET_ helpers for coordinates and wheel movement restore the sign.
 */
#pragma once
// Window message ids, flags and key codes with their Win32 values, and the Win32 packing helpers.
#include <cstdint>

#include "platform/win_types.h"

namespace platform {

// Ids from WM_USER up to 0x7FFF are for a window class's private messages, those from WM_APP up to
// 0xBFFF for the application's; registered ids start right above, at 0xC000.
enum : UINT {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_SHOWWINDOW = 0x0018, WM_MOUSEACTIVATE = 0x0021,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_TIMER = 0x0113,
  WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
  WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3, WM_USER = 0x0400, WM_APP = 0x8000,
};

// Mouse key state in the WPARAM of mouse messages.
enum : WPARAM { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010 };
// One notch of an ordinary wheel; finer wheels report fractions of it, so small deltas have to be
// summed before dividing.
constexpr int WHEEL_DELTA = 120;

// Virtual-key codes. Digits and letters are their ASCII upper-case codes ('0'..'9', 'A'..'Z').
enum : UINT {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
  VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
  VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  // The other keypad digits follow VK_NUMPAD0 in order: keypad 5 is 0x60 + 5 = 0x65.
  VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
  VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
};

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
             SW_SHOWNA = 8, SW_RESTORE = 9 };
// SetWindowPos flags.
enum : UINT { SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
              SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080 };
// RedrawWindow flags.
enum : UINT { RDW_INVALIDATE = 0x0001, RDW_INTERNALPAINT = 0x0002, RDW_ERASE = 0x0004, RDW_UPDATENOW = 0x0100 };
// Window styles.
enum : uint32_t { WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                  // WS_CAPTION spans two bits, so a test for it must compare the whole mask, not
                  // just look for a nonzero result.
                  WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000, WS_MINIMIZEBOX = 0x00020000 };
enum : uint32_t { WS_EX_TOPMOST = 0x00000008, WS_EX_TOOLWINDOW = 0x00000080, WS_EX_LAYERED = 0x00080000 };
// Get/SetWindowLongPtr indexes.
enum : int { GWLP_WNDPROC = -4, GWL_WNDPROC = -4, GWLP_USERDATA = -21, GWL_USERDATA = -21 };
// TrackMouseEvent flags.
enum : uint32_t { TME_HOVER = 0x00000001, TME_LEAVE = 0x00000002 };
constexpr uint32_t HOVER_DEFAULT = 0xFFFFFFFF;

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
// Two 16-bit fields, as Win32 packs them: a negative x reads as >= 32768 when taken unsigned.
constexpr LPARAM MAKELPARAM(int low, int high) {
  // Each half is cut to a WORD before widening; otherwise the sign bits of a negative low would
  // overwrite high. MAKELPARAM(-5, 10) gives 0x000AFFFB, from which GET_X_LPARAM reads -5 and
  // GET_Y_LPARAM 10.
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<WORD>(low)) |
                             (static_cast<uint32_t>(static_cast<WORD>(high)) << 16));
}
constexpr WPARAM MAKEWPARAM(int low, int high) { return static_cast<WPARAM>(static_cast<uint32_t>(MAKELPARAM(low, high))); }
// Sign-extended coordinates of a packed mouse position.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }
// The signed cast keeps the direction: a high word of 0xFF88 reads as -120, not 65416.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<int16_t>(HIWORD(wp)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }

}  // namespace platform
