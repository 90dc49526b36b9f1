#include "panels/tzmvalueeditlogic.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime_text.h"
#include "platform/win_messages.h"

using TZMEditSupport::Bound;
using TZMEditSupport::Clamp;
using TZMEditSupport::ParseNumber;

namespace {
// A mantissa far below zero is lifted by at most this many decades.
constexpr int kMaxDecades = 400;
}  // namespace

void TZMValueEditLogic::ShowValue(double shown) { text = platform::FormatFloat(format, shown); }

TZMEditOutcome TZMValueEditLogic::Emit(double v) {
  TZMEditOutcome outcome;
  outcome.emits = true;
  outcome.value = v;
  return outcome;
}

TZMEditOutcome TZMValueEditLogic::KeyPress(char key) {
  const bool accepted = (key >= '0' && key <= '9') || key == ',' || key == '-' || key == '.' || key == 'E' ||
                        key == 'e';
  if (accepted) {
    if (key == ',') key = '.';
    if (Length() < kMaxLength) {
      // The first typed character replaces the shown value.
      if (!edited) text.clear();
      edited = true;
      DeleteSelection();
      caret = Bound(caret, Length());
      text.insert(static_cast<size_t>(Length() - caret), 1, key);
    }
  } else if (key == 'q') {
    caret = Bound(caret + 1, Length());
  } else if (key == 'w') {
    caret = Bound(caret - 1, Length());
  }
  anchor = caret;
  TZMEditOutcome outcome;
  outcome.invalidate = true;
  return outcome;
}

TZMEditOutcome TZMValueEditLogic::KeyDown(char virtualKey) {
  TZMEditOutcome outcome;
  switch (static_cast<uint8_t>(virtualKey)) {
    case platform::VK_BACK:
      edited = true;
      stepped = false;
      if (!DeleteSelection()) {
        caret = Bound(caret, Length());
        const int at = Length() - caret - 1;  // the character before the caret
        if (at >= 0) text.erase(static_cast<size_t>(at), 1);
      }
      break;
    case platform::VK_RETURN:
      outcome = Apply();
      break;
    case platform::VK_ESCAPE:
      outcome = Cancel();
      break;
    case platform::VK_LEFT:
      caret = std::min(caret + 1, Length());
      anchor = caret;
      edited = true;
      stepped = false;
      break;
    case platform::VK_RIGHT:
      caret = std::max(caret - 1, 0);
      anchor = caret;
      edited = true;
      stepped = false;
      break;
    case platform::VK_UP:
      outcome = StepUp();
      break;
    case platform::VK_DOWN:
      outcome = StepDown();
      break;
    case platform::VK_DELETE:
      edited = true;
      stepped = false;
      if (!DeleteSelection()) {
        caret = Bound(caret, Length());
        if (caret >= 1) {
          text.erase(static_cast<size_t>(Length() - caret), 1);  // the character after the caret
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

TZMEditOutcome TZMValueEditLogic::Apply() {
  if (!edited && !stepped) {
    caret = anchor = 0;
    TZMEditOutcome outcome;
    outcome.hide = true;
    return outcome;
  }
  if (const size_t comma = text.find(','); comma != AnsiString::npos) text[comma] = '.';
  value = Clamp(ParseNumber(text, value), minimum, maximum);
  TZMEditOutcome outcome = Emit(value);
  ShowValue(value);
  edited = stepped = false;
  caret = anchor = 0;
  outcome.redrawNow = true;
  return outcome;
}

TZMEditOutcome TZMValueEditLogic::Cancel() {
  ShowValue(value);
  TZMEditOutcome outcome;
  outcome.hide = true;
  return outcome;
}

TZMEditOutcome TZMValueEditLogic::StepUp() {
  working = value;
  if (edited) step = ParseNumber(text, step);
  edited = false;
  stepped = true;
  if (const size_t p = text.find('E'); p != AnsiString::npos) {
    const double mantissa = ParseNumber(text.substr(0, p), 0.0);
    working = ParseNumber(platform::FormatFloat("0.00", step + mantissa) + text.substr(p), working);
  } else {
    working = working + step;
  }
  working = Clamp(working, minimum, maximum);
  value = working;
  TZMEditOutcome outcome = Emit(value);
  ShowValue(working);
  outcome.redrawNow = true;
  return outcome;
}

TZMEditOutcome TZMValueEditLogic::StepDown() {
  working = value;
  if (edited) step = ParseNumber(text, step);
  stepped = true;
  edited = false;
  if (const size_t p = text.find('E'); p != AnsiString::npos) {
    double m = ParseNumber(text.substr(0, p), 0.0);
    double e = ParseNumber(text.substr(p + 1), 0.0);
    m = m - step;
    if (m == 0.0) {
      m = 9.0;
      e = e - 1;
    } else if (m < 0) {
      // Bounded: a mantissa so far below zero that adding 10 changes nothing stops here.
      for (int i = 0; m < 10 && i < kMaxDecades; ++i) {
        const double lifted = m + 10;
        if (lifted == m) break;
        m = lifted;
        e = e - 1;
      }
    }
    working = ParseNumber(platform::FormatFloat("0.00", m) + "E" + platform::FormatFloat("0", e), working);
  } else {
    working = working - step;
  }
  working = Clamp(working, minimum, maximum);
  value = working;
  TZMEditOutcome outcome = Emit(value);
  ShowValue(working);
  outcome.redrawNow = true;
  return outcome;
}

bool TZMValueEditLogic::LiveValue(double x) {
  if (edited || stepped || x == value) return false;
  value = x;
  ShowValue(x);
  return true;
}
