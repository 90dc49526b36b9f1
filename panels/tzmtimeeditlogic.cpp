#include "panels/tzmtimeeditlogic.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime_text.h"
#include "platform/win_messages.h"

using TZMEditSupport::Bound;
using TZMEditSupport::Clamp;
using TZMEditSupport::ParseNumber;

void TZMTimeEditLogic::ShowValue(double shown) {
  // + 0.0 turns a negative zero into zero, so -1 minute shows 00 hours.
  const double hours = std::trunc(shown * (1.0 / 60.0)) + 0.0;
  const double minutes = std::fmod(std::trunc(shown), 60.0) + 0.0;
  hoursText = platform::FormatFloat(format, hours);
  minutesText = platform::FormatFloat(format, minutes);
}

void TZMTimeEditLogic::Open(double v) {
  opening = v;
  working = v;
  value = v;
  ShowValue(v);
}

TZMEditOutcome TZMTimeEditLogic::KeyPress(char key) {
  if (key >= '0' && key <= '9') {
    if ((hoursActive && hoursEdited) || (!hoursActive && minutesEdited)) {
      DeleteSelection();
      AnsiString& field = ActiveText();
      if (static_cast<int>(field.size()) < kFieldLength) {
        caret = Bound(caret, static_cast<int>(field.size()));
        field.insert(field.size() - static_cast<size_t>(caret), 1, key);
      }
    }
  } else if (key == 'q') {
    caret = Bound(caret + 1, static_cast<int>(ActiveText().size()));
  } else if (key == 'w') {
    caret = Bound(caret - 1, static_cast<int>(ActiveText().size()));
  }
  anchor = caret;
  TZMEditOutcome outcome;
  outcome.invalidate = true;
  return outcome;
}

void TZMTimeEditLogic::EditActive() {
  hoursEdited = hoursActive;
  minutesEdited = !hoursActive;
  stepped = false;
}

TZMEditOutcome TZMTimeEditLogic::KeyDown(char virtualKey) {
  TZMEditOutcome outcome;
  switch (static_cast<uint8_t>(virtualKey)) {
    case platform::VK_BACK: {
      AnsiString* field = minutesEdited ? &minutesText : hoursEdited ? &hoursText : nullptr;
      if (field == nullptr) break;
      stepped = false;
      if (!DeleteSelection()) {
        const int length = static_cast<int>(field->size());
        const int at = length - Bound(caret, length) - 1;  // the character before the caret
        if (at >= 0) field->erase(static_cast<size_t>(at), 1);
      }
      break;
    }
    case platform::VK_RETURN:
      outcome = Apply();
      break;
    case platform::VK_ESCAPE:
      outcome = Cancel();
      break;
    case platform::VK_UP:
      outcome = StepUp();
      break;
    case platform::VK_DOWN:
      outcome = StepDown();
      break;
    case platform::VK_LEFT:
      caret = std::min(caret + 1, static_cast<int>(ActiveText().size()));
      anchor = caret;
      EditActive();
      break;
    case platform::VK_RIGHT:
      caret = std::max(caret - 1, 0);
      anchor = caret;
      EditActive();
      break;
    case platform::VK_DELETE:
      EditActive();
      if (!DeleteSelection()) {
        AnsiString& field = ActiveText();
        caret = Bound(caret, static_cast<int>(field.size()));
        if (caret >= 1) {
          field.erase(field.size() - static_cast<size_t>(caret), 1);  // the character after the caret
          caret = anchor = caret - 1;
        }
      }
      break;
    default:
      break;
  }
  outcome.invalidate = true;
  return outcome;
}

TZMEditOutcome TZMTimeEditLogic::Apply() {
  TZMEditOutcome outcome;
  if (!AnyEdit()) {
    caret = anchor = 0;
    outcome.hide = true;
    return outcome;
  }
  const double hours = ParseNumber(hoursText, 0.0);
  const double minutes = std::min(ParseNumber(minutesText, 0.0), 59.0);
  value = Clamp(hours * 60.0 + minutes, minimum, maximum);
  outcome.emits = true;
  outcome.value = value;
  ShowValue(value);
  minutesEdited = hoursEdited = stepped = false;
  caret = anchor = 0;
  outcome.redrawNow = true;
  return outcome;
}

TZMEditOutcome TZMTimeEditLogic::Cancel() {
  ShowValue(opening);
  TZMEditOutcome outcome;
  outcome.hide = true;
  return outcome;
}

TZMEditOutcome TZMTimeEditLogic::Step(double minutes) {
  // One minute from the current value; typed, unapplied digits are dropped.
  working = value;
  minutesEdited = hoursEdited = false;
  stepped = true;
  working = Clamp(working + minutes, minimum, maximum);
  value = working;
  ShowValue(working);
  TZMEditOutcome outcome;
  outcome.emits = true;
  outcome.value = value;
  outcome.redrawNow = true;
  return outcome;
}

bool TZMTimeEditLogic::LiveValue(double x) {
  if (AnyEdit() || x == value) return false;
  value = x;
  ShowValue(x);
  return true;
}
