#pragma once
// The popup in which the user edits one floating-point set value: caption, unit label and the
// value, following the live value until the user types or steps, clamped and emitted on a
// target signal. Its live slots may be called on a device thread; everything else runs on the
// GUI thread. A close request hides it; it is opened again with EditValue.
#include "framework/zelmar_critical_section.h"
#include "panels/tzmeditchrome.h"
#include "panels/tzmlayeredwindow.h"
#include "panels/tzmvalueeditlogic.h"

class TZMEditForm : public TZMLayeredWindow {
 public:
  TZMEditForm(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner, bool layered);
  ~TZMEditForm() override;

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

  // Opens the editor for one value: the target gets value (targetChannel -1) or (targetChannel,
  // value); the data source's connected objects feed the live value.
  void EditValue(int x, int y, AnsiString caption, AnsiString units, TZMSlot* dataSource, TZMSignal* target,
                 int sourceChannel, int targetChannel, AnsiString format, double minimum, double maximum);
  void Apply();
  void Cancel();
  void StepUp();
  void StepDown();
  int HitTest(int x, int y);

  // Live sources (any thread).
  void OnValue(double value);
  void OnTable(TZMList<int64_t*>* table);

  // A copy of the editing state (any thread).
  TZMValueEditLogic State();
  TZMSlot1<double>* GetValueSlot() { return &link_.valueSlot; }
  TZMSlot1<TZMList<int64_t*>*>* GetTableSlot() { return &link_.tableSlot; }
  AnsiString GetUnitLabel() const { return unitLabel_; }

 private:
  void Perform(const TZMEditOutcome& outcome);

  TZMEditChrome chrome_;
  QRectF valueArea_{32, 32, 114, 18};
  Zelmar::CriticalSection paintLock_;
  TZMValueEditLogic logic_;
  AnsiString unitLabel_;
  TZMEditLink link_;
};
