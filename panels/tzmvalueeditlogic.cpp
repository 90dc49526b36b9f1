#include "panels/tzmvalueeditlogic.h"

#include "platform/runtime_text.h"

using TZMEditSupport::ParseNumber;

namespace {
// A mantissa far below zero is lifted by at most this many decades.
constexpr int kMaxDecades = 400;
}  // namespace

void TZMValueEditLogic::ShowValue(double shown) { text = platform::FormatFloat(format, shown); }

void TZMValueEditLogic::Type(char key) {
  const bool accepted = (key >= '0' && key <= '9') || key == ',' || key == '-' || key == '.' || key == 'E' ||
                        key == 'e';
  if (!accepted || Length() >= kMaxLength) return;
  if (key == ',') key = '.';
  // The first typed character replaces the shown value.
  if (!edited) text.clear();
  edited = true;
  DeleteSelection();
  InsertAtCaret(text, key);
}

double TZMValueEditLogic::TypedValue() const {
  AnsiString typed = text;
  if (const size_t comma = typed.find(','); comma != AnsiString::npos) typed[comma] = '.';
  return ParseNumber(typed, value);
}

double TZMValueEditLogic::StepFrom(double from, int direction) {
  // A typed, unapplied number becomes the step.
  if (edited) step = ParseNumber(text, step);
  edited = false;
  const size_t p = text.find('E');
  if (p == AnsiString::npos) return direction > 0 ? from + step : from - step;
  // In scientific notation the step moves the mantissa and keeps the exponent.
  if (direction > 0) {
    const double mantissa = ParseNumber(text.substr(0, p), 0.0);
    return ParseNumber(platform::FormatFloat("0.00", step + mantissa) + text.substr(p), from);
  }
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
  return ParseNumber(platform::FormatFloat("0.00", m) + "E" + platform::FormatFloat("0", e), from);
}
