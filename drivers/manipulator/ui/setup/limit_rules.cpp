/*
 * Corrects an entered limit against its opposite limit and, for positions, against the span of the
 * counter. The functions keep no state, and the position rules also return the bound they applied.
 */
#include "drivers/manipulator/ui/setup/limit_rules.h"

#include <cmath>
#include <limits>

#include "drivers/manipulator/core/axis/travel_rules.h"

namespace {

// Truncated toward zero and held within the 32-bit range, in 64 bits so no step overflows.
double TruncToInt32Range(long double x) {
  constexpr long double lo = std::numeric_limits<int32_t>::min();
  constexpr long double hi = std::numeric_limits<int32_t>::max();
  if (std::isnan(x)) return 0.0;
  // The range is tested before the cast, because converting a value too large for the integer type
  // is undefined.
  if (x <= lo) return static_cast<double>(lo);
  if (x >= hi) return static_cast<double>(hi);
  return static_cast<double>(static_cast<int64_t>(std::trunc(x)));
}

}  // namespace

double LimitRules::EnteredMax(double max, double min) { return max < min ? min : max; }

double LimitRules::EnteredMin(double min, double max) {
  if (min > max) min = max;
  if (min < 0.0) min = 0.0;
  return min;
}

int64_t LimitRules::CounterRange(double gear, int stepsPerRev, double units) {
  return TravelRules::CounterRange(gear, stepsPerRev, units);
}

LimitRules::Window LimitRules::EnteredPositionMax(double max, double min, int64_t range) {
  const double hi = TruncToInt32Range(static_cast<long double>(min) + static_cast<long double>(range));
  if (max <= min) max = min + kPositionGap;
  if (max > hi) max = hi;
  // The clamp to hi can bring max back down to min, so the gap is applied again: with min 10 and
  // range 0, an entered 5 becomes 10.001, then 10, then 10.001.
  if (max <= min) max = min + kPositionGap;
  return {max, hi};
}

LimitRules::Window LimitRules::EnteredPositionMin(double min, double max, int64_t range) {
  const double lo = TruncToInt32Range(static_cast<long double>(max) - static_cast<long double>(range));
  if (min >= max) min = max - kPositionGap;
  if (lo > min) min = lo;
  if (min >= max) min = max - kPositionGap;
  return {min, lo};
}
