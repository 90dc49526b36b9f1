#pragma once
// The editing rules of the time editor without its window: a number of minutes shown as two
// fields (hours, minutes), each with a caret and selection counted from its end, typing into
// the active field, stepping by one minute, clamping, apply and cancel.
#include "panels/tzmeditsupport.h"

class TZMTimeEditLogic {
 public:
  static constexpr int kFieldLength = 2;  // a third digit is refused

  TZMEditOutcome KeyPress(char key);
  TZMEditOutcome KeyDown(char virtualKey);
  TZMEditOutcome Apply();
  TZMEditOutcome Cancel();
  TZMEditOutcome StepUp() { return Step(+1.0); }
  TZMEditOutcome StepDown() { return Step(-1.0); }
  bool LiveValue(double value);
  // Opening: the value the editor starts from (also what Cancel shows again).
  void Open(double value);
  bool DeleteSelection() { return TZMEditSupport::DeleteSelection(ActiveText(), caret, anchor); }
  // hours := trunc(v / 60), minutes := trunc(v) mod 60 (sign of the dividend), both by the format.
  void ShowValue(double shown);
  bool AnyEdit() const { return minutesEdited || hoursEdited || stepped; }

  AnsiString& ActiveText() { return hoursActive ? hoursText : minutesText; }

  AnsiString hoursText = "00";
  AnsiString minutesText = "01";
  AnsiString format = "00";
  double value = 60.0;
  double opening = 0.0;
  double working = 1.0;
  double minimum = 0.0;
  double maximum = 0.0;
  int caret = 0;
  int anchor = 0;
  bool hoursActive = false;
  bool minutesEdited = false;
  bool hoursEdited = false;
  bool stepped = false;

 private:
  TZMEditOutcome Step(double minutes);
  void EditActive();
};
