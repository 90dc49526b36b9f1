#pragma once
// The editing rules of the value editor without its window: the value text with its caret and
// selection (positions counted from the end of the text), typing, stepping, clamping, apply and
// cancel. The window runs each step under its paint lock and performs the outcome outside it.
#include "panels/tzmeditsupport.h"

class TZMValueEditLogic {
 public:
  static constexpr int kMaxLength = 12;  // a 13th character is refused

  TZMEditOutcome KeyPress(char key);
  TZMEditOutcome KeyDown(char virtualKey);
  TZMEditOutcome Apply();
  TZMEditOutcome Cancel();
  TZMEditOutcome StepUp();
  TZMEditOutcome StepDown();
  // A live value; false when it is ignored (the user is editing, or nothing changed).
  bool LiveValue(double value);
  bool DeleteSelection() { return TZMEditSupport::DeleteSelection(text, caret, anchor); }
  void ShowValue(double shown);

  int Length() const { return static_cast<int>(text.size()); }

  AnsiString text = "100.23";
  AnsiString format = "0.00";
  double value = 100.23;
  double step = 1.0;
  double working = 1.0;
  double minimum = 0.0;
  double maximum = 0.0;
  int caret = 0;
  int anchor = 3;
  bool edited = false;
  bool stepped = false;

 private:
  TZMEditOutcome Emit(double v);
};
