/*
 * Converts between a count of minutes and two text fields, and decides which keys may change them.
 * A digit is taken only when the active field is also the one marked as edited. Stepping drops
 * both marks and works from the number passed in, not from the texts.
 */
#include "panels/tzmtimeeditlogic.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime_text.h"

using TZMEditSupport::ParseNumber;

void TZMTimeEditLogic::ShowValue(double shown) {
  // + 0.0 turns a negative zero into zero, so -1 minute shows 00 hours.
  const double hours = std::trunc(shown * (1.0 / 60.0)) + 0.0;
  // 125.7 gives 2 hours and 5 minutes; -1 gives 0 and -1.
  const double minutes = std::fmod(std::trunc(shown), 60.0) + 0.0;
  hoursText = platform::FormatFloat(format, hours);
  minutesText = platform::FormatFloat(format, minutes);
}

void TZMTimeEditLogic::Open(double v) {
  opening = v;
  value = v;
  ShowValue(v);
}

void TZMTimeEditLogic::Type(char key) {
  if (key < '0' || key > '9') return;
  if ((hoursActive && hoursEdited) || (!hoursActive && minutesEdited)) {
    // The selection goes before the length test, so a full field can still take a digit that
    // replaces selected ones.
    DeleteSelection();
    AnsiString& field = ActiveText();
    if (static_cast<int>(field.size()) < kFieldLength) InsertAtCaret(field, key);
  }
}

void TZMTimeEditLogic::EditActive() {
  hoursEdited = hoursActive;
  minutesEdited = !hoursActive;
  stepped = false;
}

AnsiString* TZMTimeEditLogic::BackspaceField() {
  AnsiString* field = minutesEdited ? &minutesText : hoursEdited ? &hoursText : nullptr;
  if (field != nullptr) stepped = false;
  return field;
}

double TZMTimeEditLogic::TypedValue() const {
  const double hours = ParseNumber(hoursText, 0.0);
  // Minutes above 59 are capped, not carried: "01" and "75" give 60 + 59 = 119.
  const double minutes = std::min(ParseNumber(minutesText, 0.0), 59.0);
  return hours * 60.0 + minutes;
}

double TZMTimeEditLogic::StepFrom(double from, int direction) {
  // One minute from the current value; typed, unapplied digits are dropped.
  minutesEdited = hoursEdited = false;
  return from + direction;
}
