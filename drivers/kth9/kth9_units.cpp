/*
 * Converts zone temperatures between °C and the display units, and derives channel limits and unit
 * texts from the same unit codes, which double as indexes into the text table.
 */
#include "drivers/kth9/kth9_units.h"

#include <cstring>

namespace kth9 {

bool IsKnownUnits(int32_t units) { return units == kCelsius || units == kKelvin || units == kFahrenheit; }

double CelsiusToDisplay(double celsius, int32_t units) {
  switch (units) {
    case kKelvin:
      return celsius + kKelvinOffset;
    case kFahrenheit:
      return celsius * 1.8 + 32.0;
    default:
      return celsius;
  }
}

double DisplayToCelsius(double value, int32_t units) {
  switch (units) {
    case kKelvin:
      return value - kKelvinOffset;
    case kFahrenheit:
      return (value - 32.0) * 0.5555555555555556;
    default:
      return value;
  }
}

namespace {
// The order must follow TempUnits. The literals are split because a hex escape would otherwise
// swallow the C or F as another digit.
const char* const kTexts[] = {"\xC2\xB0" "C", "K", "\xC2\xB0" "F"};
}

bool DisplayLimits(int32_t units, double* minimum, double* maximum, const char** text) {
  // This test also guards the table index; on false the outputs stay untouched.
  if (!IsKnownUnits(units)) return false;
  *minimum = CelsiusToDisplay(0.0, units);
  *maximum = CelsiusToDisplay(kMaxCelsius, units);
  *text = kTexts[units];
  return true;
}

int32_t UnitsOfText(const char* text) {
  for (int32_t units = kCelsius; units <= kFahrenheit; ++units)
    if (std::strcmp(text, kTexts[units]) == 0) return units;
  return -1;
}

}  // namespace kth9
