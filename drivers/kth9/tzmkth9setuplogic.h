#pragma once
// The setup form's rules without its window: what the fan-start and ramp-rate fields show in a
// zone's display units and what an entry there means in °C, the limits of those fields, the
// names of the ramp units, and the cut of a continuous time to the zone's target time.
//
// The form keeps both zones' values in °C at the precision the device holds them; a field shows
// them rounded to whole units, and only an entry changes a zone's value, so the zone the user
// did not touch is sent as the device holds it.
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

class TZMKTH9SetupLogic {
 public:
  struct Limits {
    int minimum;
    int maximum;
  };
  struct Zone {
    double fanStartCelsius = 0.0;
    double rampRate = 0.0;  // °C (or K) per the ramp's time unit
    int32_t displayUnits = 0;
  };

  // Fan start: 1 to 150 °C in the zone's units, every value inside one the device accepts.
  static Limits FanStartLimits(int32_t units);
  // Ramp: 1 to 100 °C (or K) per unit; in °F the same rates times 1.8.
  static Limits RampLimits(int32_t units);
  static AnsiString UnitText(int32_t units);
  // "°C / sec", "°C / min", "°C / h" in the zone's units.
  static std::vector<AnsiString> RampUnitNames(int32_t units);
  // hours * 60 + minutes, cut to the target time when it is longer (*cut tells).
  static int32_t ContinuousMinutes(int hours, int minutes, int32_t targetMinutes, bool* cut);

  int FanStartShown(int zone) const;
  void FanStartEntered(int zone, int shown);
  int RampShown(int zone) const;
  void RampEntered(int zone, int shown);

  Zone zones[2];
};
