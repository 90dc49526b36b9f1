#pragma once
// The popup in which the user edits one floating-point set value: caption, unit label and the
// value, following the live value until the user types or steps, clamped and emitted on a
// target signal.
#include "panels/tzmeditpopup.h"
#include "panels/tzmvalueeditlogic.h"

class TZMEditForm : public TZMEditPopup<TZMValueEditLogic> {
 public:
  TZMEditForm(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner, bool layered);

  void Show() override;
  void Hide() override;
  void MouseUp(int button, int shift, int x, int y) override;
  void MouseDown(int button, int shift, int x, int y) override;
  void DblClick(int button, int shift, int x, int y) override;
  void MouseMove(int button, int shift, int x, int y) override;

  // Opens the editor for one value: the target gets value (targetChannel -1) or (targetChannel,
  // value); the data source's connected objects feed the live value.
  void EditValue(int x, int y, AnsiString caption, AnsiString units, TZMSlot* dataSource, TZMSignal* target,
                 int sourceChannel, int targetChannel, AnsiString format, double minimum, double maximum);
  int HitTest(int x, int y);

 private:
  void DrawFields(QPainter& painter) override;

  QRectF valueArea_{32, 32, 114, 18};
};
