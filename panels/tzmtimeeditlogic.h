#pragma once
// The editing rules of the time editor without its window: a number of minutes shown as two
// fields (hours, minutes), each with a caret and selection counted from its end, typing into
// the active field, stepping by one minute, clamping, apply and cancel.
#include "panels/tzmeditlogic.h"

class TZMTimeEditLogic : public TZMEditLogic<TZMTimeEditLogic> {
 public:
  static constexpr int kFieldLength = 2;  // a third digit is refused

  TZMTimeEditLogic() { value = 60.0; }

  // Opening: the value the editor starts from (also what Cancel shows again).
  void Open(double value);
  // hours := trunc(v / 60), minutes := trunc(v) mod 60 (sign of the dividend), both by the format.
  void ShowValue(double shown);
  bool AnyEdit() const { return minutesEdited || hoursEdited || stepped; }

  AnsiString& ActiveText() { return hoursActive ? hoursText : minutesText; }

  AnsiString hoursText = "00";
  AnsiString minutesText = "01";
  AnsiString format = "00";
  double opening = 0.0;
  bool hoursActive = false;
  bool minutesEdited = false;
  bool hoursEdited = false;

 private:
  friend class TZMEditLogic<TZMTimeEditLogic>;

  void EditActive();
  // Backspace works on the field being edited, and on none while neither is.
  AnsiString* BackspaceField();
  void Type(char key);
  // Cancel shows the value the editor opened with, although steps were emitted.
  double CancelledValue() const { return opening; }
  void EndEdit() { minutesEdited = hoursEdited = stepped = false; }
  double TypedValue() const;
  double StepFrom(double from, int direction);
};
