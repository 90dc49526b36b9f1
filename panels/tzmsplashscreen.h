#pragma once
// A layered window showing one skin image that fades in and out, carries text drawn onto the
// image and hides itself on a left click. A close request hides it; it can be shown again.
#include "panels/tzmlayeredwindow.h"

class TZMSplashScreen : public TZMLayeredWindow {
 public:
  TZMSplashScreen(HINSTANCE instance, const char* name, const char* iconFile, const char* imageResource,
                  HWND parent, bool layered);
  ~TZMSplashScreen() override;

  // Fades in from fully transparent (about 150 ms), the window fitted to the image.
  void Show() override;
  // Fades out and hides; the alpha is 255 again afterwards.
  void Hide() override;
  void MouseUp(int button, int shift, int x, int y) override;
  // Hides instead of letting the window be destroyed.
  int CloseQuery() override;

  // Bold Verdana of size × 3.78 pixels in dark grey, centred on x, its top at y.
  void DrawString(AnsiString text, int x, int y, double size);

 private:
  void PaintNow();
};
