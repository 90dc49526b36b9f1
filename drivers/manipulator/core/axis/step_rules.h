#pragma once
// Axis units against motor steps, the one way the axis, the loader and every window count them:
// value x steps per revolution x gear / units per revolution (the division skipped when the units
// per revolution are 0). A controller counts in 32 bits; what does not fit is refused, never wrapped.
// The units per revolution are the axis's own (Axis::GetUnitsPerRevolution); UnitsPerRevolutionOf
// gives them where there is no axis yet.
#include <cstdint>
#include <optional>
#include <vector>

class StepRules {
 public:
  StepRules(double gear, double stepsPerRevolution, double unitsPerRevolution)
      : gear_(gear), stepsPerRevolution_(stepsPerRevolution), unitsPerRevolution_(unitsPerRevolution) {}

  // The units one revolution moves on an axis of the kind: 360 (degrees) on a rotary axis, 1 (mm)
  // on a linear one. An axis starts with it and keeps its own from then on; this is asked only
  // where there is no axis yet (a file checked before it loads).
  static constexpr double UnitsPerRevolutionOf(bool rotary) { return rotary ? 360.0 : 1.0; }

  StepRules WithGear(double gear) const { return {gear, stepsPerRevolution_, unitsPerRevolution_}; }
  StepRules WithStepsPerRevolution(double steps) const { return {gear_, steps, unitsPerRevolution_}; }

  // The steps of a value before any rounding.
  double Exact(double value) const;
  // A position or distance in steps: rounded half away from zero, so a value a hair under a whole
  // step (as decimal fractions come out) counts as that step. Nothing when it is not finite or does
  // not fit 32 bits.
  std::optional<int32_t> Steps(double value) const;
  // A speed in steps per second: whole steps per second, truncated toward zero (the move's speed,
  // and the zero rate the loader refuses). Nothing when it is not finite or does not fit 32 bits.
  std::optional<int32_t> Rate(double value) const;
  // The largest value, either sign, whose steps fit 32 bits; infinity when every value fits (gear
  // or steps per revolution 0).
  double Largest() const;
  // steps / (gear x steps per revolution) x units per revolution; 0 when gear or steps per
  // revolution is 0.
  double Units(int steps) const;
  // The same in extended precision for spans beyond 32 bits; nothing when gear x steps per
  // revolution is 0 or not finite, or the units per revolution are not finite.
  std::optional<long double> UnitsOf(long double steps) const;
  // A speed a controller reports, steps per second in units per second: as Units, but when gear x
  // steps per revolution is 0 without that division (steps x units per revolution), as a ramp word
  // is read back.
  double RateUnits(int stepsPerSecond) const;

  // A ramp as a stepper controller's word counts it, before the word is cut to a whole number:
  // 1e7 / ramp (1e7 for a ramp of 0) x units per revolution / (steps per revolution x gear), the
  // last division skipped when that product is 0. Extended precision, so the word is cut from the
  // quotient itself.
  long double RampWord(double ramp) const;
  // A word read back as a ramp: 1e7 / word (0 for the word 0), converted the same way.
  double RampOfWord(int word) const;

  // A value an axis keeps and its controller gets in steps, as a refusal names it.
  enum class Kind { kDistance, kSpeed };
  struct Kept {
    const char* field;
    double value;
    Kind kind;
  };
  // Whether the value's steps fit, by the rule of its kind.
  bool Fits(const Kept& kept) const;
  // The first value whose steps do not fit; nothing when all do.
  std::optional<Kept> FirstUncountable(const std::vector<Kept>& kept) const;

  // The names of the values kept in steps besides the position window, as messages show them.
  static constexpr const char* kPositionMaxField = "Position Max";
  static constexpr const char* kPositionMinField = "Position Min";
  static constexpr const char* kWindowField = "Encoder window";
  static constexpr const char* kBackwardField = "Backward limit switch offset";
  static constexpr const char* kForwardField = "Forward limit switch offset";
  static constexpr const char* kVelocityField = "Limit switch velocity";

 private:
  // x units per revolution / (steps per revolution x gear), without the division when that is 0.
  long double PerRevolution(long double value) const;

  double gear_;
  double stepsPerRevolution_;
  double unitsPerRevolution_;
};
