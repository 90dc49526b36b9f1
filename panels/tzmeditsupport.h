#pragma once
// Rules shared by the value and time editors: number parsing, clamping, the selection edit
// and what an editing step asks of its window afterwards.
#include <string>

#include "platform/win_types.h"

// What the window does after an editing step, outside its paint lock: emit, hide, repaint.
struct TZMEditOutcome {
  bool emits = false;  // "emit" is a Qt keyword
  double value = 0.0;
  bool cancel = false;  // hide after restoring the shown value
  bool hide = false;
  bool redrawNow = false;
  bool invalidate = false;
};

namespace TZMEditSupport {

// The leading decimal number of text ("." separator, optional exponent): 0 when the text does
// not start with a number, previous when the number is out of range.
double ParseNumber(const AnsiString& text, double previous);
// No clamping when minimum and maximum are equal within 1e-15.
double Clamp(double value, double minimum, double maximum);
// Deletes the selected characters (positions counted from the end of text); the caret ends at
// the selection's start from the end. False when nothing is selected.
bool DeleteSelection(AnsiString& text, int& caret, int& anchor);
// Keeps a position within 0..length.
int Bound(int position, int length);

}  // namespace TZMEditSupport
