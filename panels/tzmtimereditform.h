#pragma once
// The sister of the value editor for a duration in minutes, shown as hours and minutes under
// "[HH:MM]": follows the live value while untouched, lets the user type either field or step by
// one minute, clamps the result and emits it. A close request hides it.
#include "framework/zelmar_critical_section.h"
#include "panels/tzmeditchrome.h"
#include "panels/tzmlayeredwindow.h"
#include "panels/tzmtimeeditlogic.h"

class TZMTimerEditForm : public TZMLayeredWindow {
 public:
  TZMTimerEditForm(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner,
                   bool layered);
  ~TZMTimerEditForm() override;

  void Paint() override;
  void Show() override;
  void Hide() override;
  int WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void MouseUp(int button, int shift, int x, int y) override;
  void MouseDown(int button, int shift, int x, int y) override;
  void DblClick(int button, int shift, int x, int y) override;
  void MouseMove(int button, int shift, int x, int y) override;
  int CloseQuery() override;
  void KeyPress(char key) override;
  void KeyDown(char virtualKey) override;
  void Timer(int timerId) override;

  // minimum and maximum in minutes; units is not used (the label is "[HH:MM]").
  void EditValue(int x, int y, AnsiString caption, AnsiString units, TZMSlot* dataSource, TZMSignal* target,
                 int sourceChannel, int targetChannel, AnsiString format, double minimum, double maximum);
  void Apply();
  void Cancel();
  void StepUp();
  void StepDown();
  int HitTest(int x, int y);

  void OnValue(double value);
  void OnTable(TZMList<int64_t*>* table);

  TZMTimeEditLogic State();
  TZMSlot1<double>* GetValueSlot() { return &link_.valueSlot; }
  TZMSlot1<TZMList<int64_t*>*>* GetTableSlot() { return &link_.tableSlot; }
  AnsiString GetUnitLabel() const { return unitLabel_; }

 private:
  void Perform(const TZMEditOutcome& outcome);
  template <class Step>
  void Run(Step step);

  TZMEditChrome chrome_;
  QRectF hoursArea_{30, 32, 42, 18};
  QRectF minutesArea_{100, 32, 42, 18};
  Zelmar::CriticalSection paintLock_;
  TZMTimeEditLogic logic_;
  AnsiString unitLabel_;
  TZMEditLink link_;
};
