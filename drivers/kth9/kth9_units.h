#pragma once
// The display units of a zone's temperatures. The device and the controller keep °C; channels,
// the panel's editors and the setup form show the zone's units.
#include <cstdint>

namespace kth9 {

enum TempUnits : int32_t { kCelsius = 0, kKelvin = 1, kFahrenheit = 2 };

constexpr double kKelvinOffset = 273.15;
constexpr double kMaxCelsius = 1200.0;

// The controller has two zones, 0 and 1.
inline bool ValidZone(int zone) { return zone == 0 || zone == 1; }

// False for an unknown unit code.
bool IsKnownUnits(int32_t units);
// °C shown in the units; unknown units leave the value as it is.
double CelsiusToDisplay(double celsius, int32_t units);
// A value in the units back to °C; unknown units leave the value as it is.
double DisplayToCelsius(double value, int32_t units);
// The channel limits of a temperature in the units: 0 to 1200 °C converted. False when unknown.
bool DisplayLimits(int32_t units, double* minimum, double* maximum, const char** text);
// The units whose text ("°C", "K", "°F") this is; -1 for any other text.
int32_t UnitsOfText(const char* text);

}  // namespace kth9
