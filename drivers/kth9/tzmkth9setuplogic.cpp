/*
 * Converts between the values the zones store, in °C and °C-based rates, and the whole numbers
 * shown in the chosen display units. The limits, unit texts and shown values follow those units,
 * and an entered number is converted back before it is stored.
 */
#include "drivers/kth9/tzmkth9setuplogic.h"

#include <cmath>

#include "drivers/kth9/kth9_units.h"

namespace {
constexpr double kFahrenheitPerCelsius = 1.8;
constexpr double kFanStartMinimum = 1.0;
constexpr double kFanStartMaximum = 150.0;
constexpr int kRampMinimum = 1;
constexpr int kRampMaximum = 100;
// A whole number the conversion reaches, free of binary representation error.
constexpr double kSnap = 1e-9;
}  // namespace

TZMKTH9SetupLogic::Limits TZMKTH9SetupLogic::FanStartLimits(int32_t units) {
  // The lowest shown value rounds up, so that it is not below 1 °C, which the device refuses.
  return {static_cast<int>(std::ceil(kth9::CelsiusToDisplay(kFanStartMinimum, units) - kSnap)),
          static_cast<int>(std::floor(kth9::CelsiusToDisplay(kFanStartMaximum, units) + kSnap))};
}

TZMKTH9SetupLogic::Limits TZMKTH9SetupLogic::RampLimits(int32_t units) {
  // A rate is a temperature difference, so kelvin needs no conversion and Fahrenheit only the
  // factor, without the offset of 32. The limits 1 to 100 become 2 to 180, since 1.8 rounds up.
  if (units != kth9::kFahrenheit) return {kRampMinimum, kRampMaximum};
  return {static_cast<int>(std::ceil(kRampMinimum * kFahrenheitPerCelsius - kSnap)),
          static_cast<int>(std::floor(kRampMaximum * kFahrenheitPerCelsius + kSnap))};
}

AnsiString TZMKTH9SetupLogic::UnitText(int32_t units) {
  switch (units) {
    case kth9::kKelvin: return "K";
    // The literal is split because F, like C, is a hex digit and would be read as part of the
    // escape.
    case kth9::kFahrenheit: return "\xC2\xB0" "F";
    default: return "\xC2\xB0" "C";
  }
}

std::vector<AnsiString> TZMKTH9SetupLogic::RampUnitNames(int32_t units) {
  const AnsiString unit = UnitText(units);
  // The positions match the ramp units codes: 0 per second, 1 per minute, 2 per hour.
  return {unit + " / sec", unit + " / min", unit + " / h"};
}

int32_t TZMKTH9SetupLogic::ContinuousMinutes(int hours, int minutes, int32_t targetMinutes, bool* cut) {
  int32_t total = hours * 60 + minutes;
  const bool longer = total > targetMinutes;
  // Continuous time may not exceed the target: 2 h 30 min against 120 gives 120 and sets cut.
  if (longer) total = targetMinutes;
  if (cut) *cut = longer;
  return total;
}

int TZMKTH9SetupLogic::FanStartShown(int zone) const {
  const Zone& z = zones[zone];
  if (z.displayUnits == kth9::kCelsius) return static_cast<int>(z.fanStartCelsius);
  return static_cast<int>(std::lround(kth9::CelsiusToDisplay(z.fanStartCelsius, z.displayUnits)));
}

void TZMKTH9SetupLogic::FanStartEntered(int zone, int shown) {
  zones[zone].fanStartCelsius = kth9::DisplayToCelsius(shown, zones[zone].displayUnits);
}

int TZMKTH9SetupLogic::RampShown(int zone) const {
  const Zone& z = zones[zone];
  const double shown = z.displayUnits == kth9::kFahrenheit ? z.rampRate * kFahrenheitPerCelsius : z.rampRate;
  // An entered 10 °F is stored as 5.555…, and multiplying back may land just below 10; without the
  // snap, truncation would then show 9.
  return static_cast<int>(shown + kSnap);
}

void TZMKTH9SetupLogic::RampEntered(int zone, int shown) {
  zones[zone].rampRate = zones[zone].displayUnits == kth9::kFahrenheit ? shown / kFahrenheitPerCelsius : shown;
}
