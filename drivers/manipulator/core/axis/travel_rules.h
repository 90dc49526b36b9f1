#pragma once
// Distances and ranges of an axis's travel that the windows and the outside interfaces share.
#include <cstdint>

namespace TravelRules {

// How far the counter reaches when it cannot be worked out (gear or steps per revolution 0, no axis).
inline constexpr int64_t kFallbackCounterRange = 2097;

// The signed way from current to destination on a rotary axis of range [min, max]: straight,
// or around the end of the range when that is shorter (a tie keeps the straight way).
double ShorterDistance(double current, double destination, double min, double max);

// The widest position window the controller's 24-bit counter spans, in axis units:
// trunc(16777215 / (gear x steps per revolution) x units per revolution). Computed in extended
// precision and clamped into 64 bits; kFallbackCounterRange when gear x steps is 0 or not finite.
int64_t CounterRange(double gear, int stepsPerRev, double unitsPerRevolution);

// Where the first leg of a backlash elimination ends: `beyond` past the target (negative: below it),
// kept within [min, max], and never on the far side of the target (a target outside the range leaves
// no room for an overshoot).
double OvershootWithinRange(double target, double beyond, double min, double max);

}  // namespace TravelRules
