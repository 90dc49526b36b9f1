#include "panels/tzmsplashscreen.h"

#include <QPainter>
#include <QWidget>

#include "panels/tzmdrawing.h"
#include "platform/clock.h"

using namespace platform;

TZMSplashScreen::TZMSplashScreen(HINSTANCE instance, const char* name, const char* iconFile,
                                 const char* imageResource, HWND parent, bool layered)
    : TZMLayeredWindow(instance, name, iconFile, parent, layered) {
  SetBackBuffer(LoadImageFromResource(imageResource, name));
  if (QImage* image = GetBackBuffer()) {
    // Sized like the image from the start, so a paint never swaps the image for a blank buffer.
    SetWidth(image->width());
    SetHeight(image->height());
  }
  ServeOwnMessages();
}

void TZMSplashScreen::PaintNow() {
  Paint();
  // A visible window shows each fade step at once, not after the fade.
  if (!IsWindowVisible(GetHandle())) return;
  if (QWidget* widget = WindowWidget(GetHandle())) widget->repaint();
}

TZMSplashScreen::~TZMSplashScreen() = default;

void TZMSplashScreen::Show() {
  if (GetHandle() == nullptr) return;
  SetAlpha(0);
  // The window takes the image's size, so no WM_PAINT replaces the image with a blank buffer.
  FitToImage();
  PaintNow();
  ShowWindow(GetHandle(), SW_SHOWNORMAL);
  PaintNow();
  for (int i = 0; i < 15; ++i) {
    SetAlpha(static_cast<uint8_t>(GetAlpha() + 16));
    PaintNow();
    SleepMs(10);
  }
  SetAlpha(255);
  PaintNow();
}

void TZMSplashScreen::Hide() {
  if (GetHandle() == nullptr) return;
  SetAlpha(255);
  PaintNow();
  ShowWindow(GetHandle(), SW_SHOWNORMAL);
  PaintNow();
  for (int i = 0; i < 15; ++i) {
    SetAlpha(static_cast<uint8_t>(GetAlpha() - 16));
    PaintNow();
    SleepMs(10);
  }
  SetAlpha(0);
  PaintNow();
  SetAlpha(255);
  ShowWindow(GetHandle(), SW_HIDE);
}

void TZMSplashScreen::MouseUp(int button, int, int, int) {
  if (button == 1) Hide();
}

int TZMSplashScreen::CloseQuery() {
  Hide();
  return -1;
}

void TZMSplashScreen::DrawString(AnsiString text, int x, int y, double size) {
  QImage* image = GetBackBuffer();
  if (image == nullptr || text.empty()) return;
  QPainter painter(image);
  TZMDrawing::Prepare(painter);
  TZMDrawing::DrawAt(painter, TZMDrawing::Text(text), TZMDrawing::Font(static_cast<float>(size * 3.78), true),
                     TZMDrawing::Argb(0xFF404040), QPointF(x, y), TZMDrawing::Align::Center,
                     TZMDrawing::Align::Near);
}
