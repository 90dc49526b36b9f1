#pragma once
// The widget behind a window made by CreateWindowEx: turns Qt's native events into window messages.
#include <QImage>
#include <QWidget>

#include "platform/win_types.h"

namespace platform::gui_internal {

class NativeWindow : public QWidget {
 public:
  NativeWindow(HWND hwnd, bool layered, QWidget* parent, Qt::WindowFlags flags);

  HWND Handle() const { return hwnd_; }
  void SetHandle(HWND hwnd) { hwnd_ = hwnd; }
  bool InEvent() const { return depth_ > 0; }
  bool Layered() const { return layered_; }
  // The last presented frame of a layered window.
  void SetFrame(const QImage& frame, uint8_t alpha);
  const QImage& Frame() const { return frame_; }
  uint8_t Alpha() const { return alpha_; }
  bool InPaint() const { return inPaint_; }
  void SetTrackLeave(bool on) { trackLeave_ = on; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
  void Mouse(QMouseEvent* e, UINT left, UINT right, UINT middle);

  HWND hwnd_;
  bool layered_;
  int depth_ = 0;
  bool inPaint_ = false;
  bool trackLeave_ = false;
  QImage frame_;
  uint8_t alpha_ = 255;
};

// Message dispatch on the GUI thread: the window's procedure, or nothing for a dead handle.
LRESULT DispatchToWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The painter handed out by BeginPaint while a Qt-painted window is in WM_PAINT.
void SetPaintPainter(HWND hwnd, class QPainter* painter);
// Win32 virtual-key code of a Qt key (0 when it has none).
UINT VirtualKeyFromQt(int key);
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

}  // namespace platform::gui_internal
