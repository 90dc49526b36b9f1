/*
 * Stateless arithmetic for rotary paths, backlash overshoot and counter span, with results clamped
 * where a range or integer type limits them.
 */
#include "drivers/manipulator/core/axis/travel_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drivers/manipulator/core/axis/step_rules.h"

double TravelRules::ShorterDistance(double current, double destination, double min, double max) {
  const double direct = destination - current;
  // On [0, 360], 350 to 10 gives direct -340 and around 10 + 10 - 0 = 20, so 20 wins.
  const double around = current > destination ? destination + (max - current) - min
                                              : -(current + (max - destination) - min);
  return std::fabs(around) < std::fabs(direct) ? around : direct;
}

double TravelRules::OvershootWithinRange(double target, double beyond, double min, double max) {
  const double past = target + beyond;
  // With min 0, target 5 and beyond -10 end at 0; a target of -3 stays at -3.
  if (beyond < 0) return std::min(target, std::max(past, min));
  if (beyond > 0) return std::max(target, std::min(past, max));
  return target;
}

int64_t TravelRules::CounterRange(double gear, int stepsPerRev, double unitsPerRevolution) {
  constexpr long double kCounterSpan = 16777215.0L;
  const std::optional<long double> span = StepRules(gear, stepsPerRev, unitsPerRevolution).UnitsOf(kCounterSpan);
  if (!span) return kFallbackCounterRange;
  const long double range = std::trunc(*span);
  constexpr long double lo = static_cast<long double>(std::numeric_limits<int64_t>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<int64_t>::max());
  // The negated comparison also catches NaN, which must not reach the cast.
  if (!(range > lo)) return std::numeric_limits<int64_t>::min();
  // Where long double is no wider than double, hi rounds up to 2^63, so equality must clamp too.
  if (!(range < hi)) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(range);
}
