/*
 * Converts between axis units and motor steps from three factors fixed at construction. Exact is
 * the base of the outward direction: Steps rounds its result, Rate truncates it, and Fits picks
 * between them by kind. Units and PerRevolution serve the way back and the ramp words, each with
 * its own answer to a zero divisor.
 */
#include "drivers/manipulator/core/axis/step_rules.h"

#include <cmath>
#include <limits>

namespace {

// A ramp word counts 1e7 over the ramp in steps per second squared.
constexpr long double kRampScale = 1e7L;

// A count a controller's 32-bit counter holds, once cut to a whole number toward zero.
bool TruncatesIntoInt32(double steps) {
  // The bounds are open and one beyond the lowest value because the cast drops the fraction:
  // -2147483648.9 still becomes -2147483648. Checking first matters, as casting a double out of
  // range is undefined.
  return std::isfinite(steps) && steps > -2147483649.0 && steps < 2147483648.0;
}

}  // namespace

double StepRules::Exact(double value) const {
  double steps = value * stepsPerRevolution_ * gear_;
  if (unitsPerRevolution_ != 0.0) steps /= unitsPerRevolution_;
  return steps;
}

std::optional<int32_t> StepRules::Steps(double value) const {
  double steps = Exact(value);
  // The cast cuts toward zero, so half a step is added away from zero first: 2.5 gives 3, -2.5
  // gives -3.
  steps += steps >= 0.0 ? 0.5 : -0.5;
  if (!TruncatesIntoInt32(steps)) return std::nullopt;
  return static_cast<int32_t>(steps);
}

std::optional<int32_t> StepRules::Rate(double value) const {
  const double steps = Exact(value);
  // Without rounding, 0.9 steps per second becomes 0.
  if (!TruncatesIntoInt32(steps)) return std::nullopt;
  return static_cast<int32_t>(steps);
}

double StepRules::Largest() const {
  const double perUnit = std::fabs(Exact(1.0));
  if (perUnit == 0.0 || !std::isfinite(perUnit)) return std::numeric_limits<double>::infinity();
  return std::numeric_limits<int32_t>::max() / perUnit;
}

double StepRules::Units(int steps) const {
  if (gear_ == 0.0 || stepsPerRevolution_ == 0.0) return 0.0;
  return steps / (gear_ * stepsPerRevolution_) * unitsPerRevolution_;
}

std::optional<long double> StepRules::UnitsOf(long double steps) const {
  const long double perRevolution = static_cast<long double>(gear_) * stepsPerRevolution_;
  if (perRevolution == 0.0L || !std::isfinite(perRevolution) || !std::isfinite(unitsPerRevolution_))
    return std::nullopt;
  return steps / perRevolution * unitsPerRevolution_;
}

double StepRules::RateUnits(int stepsPerSecond) const {
  if (stepsPerRevolution_ * gear_ == 0.0) return unitsPerRevolution_ * stepsPerSecond;
  return Units(stepsPerSecond);
}

long double StepRules::PerRevolution(long double value) const {
  const long double perRevolution = static_cast<long double>(stepsPerRevolution_) * gear_;
  const long double units = static_cast<long double>(unitsPerRevolution_) * value;
  return perRevolution != 0 ? units / perRevolution : units;
}

// With 200 steps, gear 20 and 1 unit per revolution, a ramp of 1000 gives 10000 / 4000 = 2.5.
long double StepRules::RampWord(double ramp) const { return PerRevolution(ramp != 0 ? kRampScale / ramp : kRampScale); }

double StepRules::RampOfWord(int word) const {
  // Cut to 2, that word reads back as 1250, not 1000.
  return static_cast<double>(PerRevolution(word != 0 ? kRampScale / word : 0));
}

bool StepRules::Fits(const Kept& kept) const {
  return (kept.kind == Kind::kSpeed ? Rate(kept.value) : Steps(kept.value)).has_value();
}

std::optional<StepRules::Kept> StepRules::FirstUncountable(const std::vector<Kept>& kept) const {
  for (const Kept& k : kept)
    if (!Fits(k)) return k;
  return std::nullopt;
}
