#pragma once
// The sister of the value editor for a duration in minutes, shown as hours and minutes under
// "[HH:MM]": follows the live value while untouched, lets the user type either field or step by
// one minute, clamps the result and emits it.
#include "panels/tzmeditpopup.h"
#include "panels/tzmtimeeditlogic.h"

class TZMTimerEditForm : public TZMEditPopup<TZMTimeEditLogic> {
 public:
  TZMTimerEditForm(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner,
                   bool layered);

  void Show() override;
  void Hide() override;
  void MouseUp(int button, int shift, int x, int y) override;
  void MouseDown(int button, int shift, int x, int y) override;
  void DblClick(int button, int shift, int x, int y) override;
  void MouseMove(int button, int shift, int x, int y) override;

  // minimum and maximum in minutes; units is not used (the label is "[HH:MM]").
  void EditValue(int x, int y, AnsiString caption, AnsiString units, TZMSlot* dataSource, TZMSignal* target,
                 int sourceChannel, int targetChannel, AnsiString format, double minimum, double maximum);
  int HitTest(int x, int y);

 private:
  void DrawFields(QPainter& painter) override;

  QRectF hoursArea_{30, 32, 42, 18};
  QRectF minutesArea_{100, 32, 42, 18};
};
