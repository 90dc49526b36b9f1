// Native events of our windows as the messages Win32 would send.
#include "native_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/win_messages.h"

namespace platform::gui_internal {

// The handle is only stored here, and SetHandle can replace it later. Send reads hwnd_ afresh for
// each message.
NativeWindow::NativeWindow(HWND hwnd, bool layered, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), hwnd_(hwnd), layered_(layered) {
  // Without tracking, Qt reports moves only while a button is held, but WM_MOUSEMOVE is due for a
  // bare hover too.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  if (layered_) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
  }
}

// Only stores the frame and its opacity. No repaint is requested, so the picture appears at the
// next paintEvent.
void NativeWindow::SetFrame(const QImage& frame, uint8_t alpha) {
  frame_ = frame;
  alpha_ = alpha;
}

// Single way out to the window procedure. depth_ is a count, not a flag, because a procedure can
// cause further events: a resize made inside WM_LBUTTONDOWN may send WM_SIZE at depth 2, and
// InEvent must stay true until the outer call returns. Leave lowers the count even when the
// procedure throws.
LRESULT NativeWindow::Send(UINT msg, WPARAM wp, LPARAM lp) {
  ++depth_;
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  return DispatchToWindow(hwnd_, msg, wp, lp);
}

// Takes the buttons held after the event, as Qt reports them: a left press with Shift gives
// MK_LBUTTON | MK_SHIFT, while the matching release no longer carries MK_LBUTTON.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) k |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// The caller supplies the message for each button; a button other than these three sends nothing.
void NativeWindow::Mouse(QMouseEvent* e, UINT left, UINT right, UINT middle) {
  UINT msg = 0;
  switch (e->button()) {
    case Qt::LeftButton: msg = left; break;
    case Qt::RightButton: msg = right; break;
    case Qt::MiddleButton: msg = middle; break;
    default: return;
  }
  const QPoint p = e->position().toPoint();
  // Widget coordinates, x in the low word and y in the high one: (10, 20) becomes 0x0014000A.
  // During a drag past the left or top edge they turn negative, so a receiver must read the words
  // as signed.
  Send(msg, MouseKeyState(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
}

void NativeWindow::mousePressEvent(QMouseEvent* e) { Mouse(e, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN); }
void NativeWindow::mouseReleaseEvent(QMouseEvent* e) { Mouse(e, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP); }
// Qt delivers this in place of the second press, so the procedure sees down, up, double-click, up.
void NativeWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  Mouse(e, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
}
void NativeWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  Send(WM_MOUSEMOVE, MouseKeyState(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
}
void NativeWindow::wheelEvent(QWheelEvent* e) {
  // Screen coordinates, unlike the other mouse messages, as Win32 has it for the wheel.
  const QPoint g = e->globalPosition().toPoint();
  // Qt counts 120 per ordinary wheel notch, the same as WHEEL_DELTA, so the value needs no
  // scaling.
  const int delta = e->angleDelta().y();
  Send(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyState(e->buttons(), e->modifiers())), delta),
       MAKELPARAM(g.x(), g.y()));
}

void NativeWindow::keyPressEvent(QKeyEvent* e) {
  const UINT vk = VirtualKeyFromQt(e->key());
  // Bit 0 is a repeat count of one; bit 30 says the key was already down, which holds for
  // auto-repeat.
  const LPARAM lp = 1 | (e->isAutoRepeat() ? (LPARAM(1) << 30) : 0);
  if (vk) Send(WM_KEYDOWN, vk, lp);
  const QByteArray text = e->text().toUtf8();
  // One WM_CHAR per UTF-8 byte: é arrives as 0xC3, then 0xA9. The cast keeps bytes above 0x7F from
  // becoming negative. Text is sent even when the key has no virtual code.
  for (char c : text) Send(WM_CHAR, static_cast<uint8_t>(c), lp);
}
void NativeWindow::keyReleaseEvent(QKeyEvent* e) {
  const UINT vk = VirtualKeyFromQt(e->key());
  // Bits 30 and 31 mark a key that was down and is now being released.
  if (vk) Send(WM_KEYUP, vk, 1 | (LPARAM(1) << 30) | (LPARAM(1) << 31));
}
void NativeWindow::focusInEvent(QFocusEvent*) { Send(WM_SETFOCUS, 0, 0); }
void NativeWindow::focusOutEvent(QFocusEvent*) { Send(WM_KILLFOCUS, 0, 0); }

void NativeWindow::paintEvent(QPaintEvent*) {
  inPaint_ = true;
  {
    // The inner scope ends the painter before inPaint_ is cleared.
    QPainter painter(this);
    if (layered_) {
      // The picture replaces what was shown, transparent pixels included.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(rect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The painter is lent only for the WM_PAINT call and withdrawn while it still exists, so
    // BeginPaint cannot hand out a dead one.
    SetPaintPainter(hwnd_, &painter);
    Send(WM_PAINT, 0, 0);
    SetPaintPainter(hwnd_, nullptr);
    if (layered_ && !frame_.isNull()) {
      // The frame goes on top of whatever WM_PAINT drew; an alpha of 128 gives an opacity of about
      // 0.5.
      painter.setOpacity(alpha_ / 255.0);
      painter.drawImage(0, 0, frame_);
    }
  }
  inPaint_ = false;
}

void NativeWindow::closeEvent(QCloseEvent* e) {
  // The window procedure decides: DefWindowProc destroys the window, a procedure may refuse.
  e->ignore();
  Send(WM_CLOSE, 0, 0);
}
void NativeWindow::showEvent(QShowEvent*) { Send(WM_SHOWWINDOW, 1, 0); }
void NativeWindow::hideEvent(QHideEvent*) { Send(WM_SHOWWINDOW, 0, 0); }
void NativeWindow::leaveEvent(QEvent*) {
  if (!trackLeave_) return;
  // Cleared before sending, so a procedure that asks for tracking again inside WM_MOUSELEAVE keeps
  // its new request.
  trackLeave_ = false;  // one report per request, as TrackMouseEvent does
  Send(WM_MOUSELEAVE, 0, 0);
}
void NativeWindow::moveEvent(QMoveEvent*) { Send(WM_MOVE, 0, MAKELPARAM(x(), y())); }
// Width in the low word, height in the high: 640 by 480 becomes 0x01E00280.
void NativeWindow::resizeEvent(QResizeEvent*) { Send(WM_SIZE, 0, MAKELPARAM(width(), height())); }

// Zero means no key message is sent. Shifted symbols such as '!' end there and reach the procedure
// only as WM_CHAR.
UINT VirtualKeyFromQt(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>(key);  // same codes
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>(key);
  // Both ranges are contiguous: F3 is VK_F1 + 2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
  }
}

}  // namespace platform::gui_internal
