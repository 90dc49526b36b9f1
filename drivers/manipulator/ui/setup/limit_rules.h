#pragma once
// The rules the axis pages apply to entered limits, kept apart from the window: a minimum never
// passes its maximum, and the position window stays inside what the controller's 24-bit position
// counter spans and what a 32-bit step count can hold (whether a value's steps fit is the step
// rules' StepRules::Steps, which the pages ask through axis_entry::RefuseUncountable).
#include <cstdint>

#include "drivers/manipulator/core/axis/travel_rules.h"

class LimitRules {
 public:
  // The range when the counter range cannot be computed (gear or steps per revolution 0, no axis).
  static constexpr int64_t kFallbackRange = TravelRules::kFallbackCounterRange;
  // The distance that keeps Position Min strictly below Position Max.
  static constexpr double kPositionGap = 0.001;

  // A maximum entered below its minimum becomes the minimum.
  static double EnteredMax(double max, double min);
  // A minimum entered above its maximum becomes the maximum, and is never below 0.
  static double EnteredMin(double min, double max);

  // The widest position window the 24-bit counter spans: trunc(16777215 / (gear x steps) x units),
  // units being the axis's units per revolution (360 on a rotary axis). Computed in extended
  // precision and clamped into 64 bits; kFallbackRange when gear x steps is 0 or not finite.
  static int64_t CounterRange(double gear, int stepsPerRev, double units);

  struct Window {
    double value;  // the limit entered, after the rule
    double bound;  // Position Max's Maximum (hi) or Position Min's Minimum (lo)
  };
  // Position Max entered (or re-checked after a gear entry): hi = trunc(min + range), held within
  // the 32-bit range; max is kept above min by kPositionGap and below hi. The gap wins over hi when
  // the counter spans less than the gap.
  static Window EnteredPositionMax(double max, double min, int64_t range);
  // Position Min entered: lo = trunc(max - range) held within the 32-bit range; min is kept below
  // max by kPositionGap and not below lo.
  static Window EnteredPositionMin(double min, double max, int64_t range);

};
