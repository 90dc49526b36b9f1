#pragma once
// The editing rules of the value editor without its window: the value text with its caret and
// selection (positions counted from the end of the text), typing, stepping, clamping, apply and
// cancel. The window runs each step under its paint lock and performs the outcome outside it.
#include "panels/tzmeditlogic.h"

class TZMValueEditLogic : public TZMEditLogic<TZMValueEditLogic> {
 public:
  static constexpr int kMaxLength = 12;  // a 13th character is refused

  TZMValueEditLogic() {
    value = 100.23;
    anchor = 3;
  }

  // Opening on a source's value: the editor shows it and steps from it.
  void Open(double opening) {
    value = opening;
    ShowValue(opening);
  }
  void ShowValue(double shown);
  bool AnyEdit() const { return edited || stepped; }

  int Length() const { return static_cast<int>(text.size()); }

  AnsiString text = "100.23";
  AnsiString format = "0.00";
  double step = 1.0;
  bool edited = false;

 private:
  friend class TZMEditLogic<TZMValueEditLogic>;

  AnsiString& ActiveText() { return text; }
  void EditActive() {
    edited = true;
    stepped = false;
  }
  AnsiString* BackspaceField() {
    EditActive();
    return &text;
  }
  void Type(char key);
  // Cancel shows the current value, stepped ones included.
  double CancelledValue() const { return value; }
  void EndEdit() { edited = stepped = false; }
  double TypedValue() const;
  double StepFrom(double from, int direction);
};
