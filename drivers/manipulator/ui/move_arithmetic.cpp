#include "drivers/manipulator/ui/move_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

double MoveArithmetic::ShorterDistance(double current, double destination, double min, double max) {
  const double direct = destination - current;
  const double around = current > destination ? destination + (max - current) - min
                                              : -(current + (max - destination) - min);
  return std::fabs(around) < std::fabs(direct) ? around : direct;
}

double MoveArithmetic::TruncateDecimals(double x, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::floor(x * scale) / scale;
}

int64_t MoveArithmetic::CounterRangeUnits(double gear, int stepsPerRev, double unitsPerRevolution) {
  constexpr int64_t kFallback = 2097;
  const double divisor = gear * static_cast<double>(stepsPerRev);
  if (divisor == 0.0 || !std::isfinite(divisor) || !std::isfinite(unitsPerRevolution)) return kFallback;
  const double units = std::trunc(16777215.0 / divisor * unitsPerRevolution);
  if (std::isnan(units)) return kFallback;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = -kMax;
  return static_cast<int64_t>(std::clamp(units, kMin, kMax));
}

double MoveArithmetic::BacklashOvershoot(double foldedTarget, double rawPosition, int backlashType,
                                         double forwardDistance, double backwardDistance) {
  const double d = foldedTarget - rawPosition;
  if (d > 0 && backlashType == 2) return backwardDistance;
  if (d < 0 && backlashType == 1) return -forwardDistance;
  return 0.0;
}

bool MoveArithmetic::IsBoundedRange(bool rotary, bool linear, double minPosition, double maxPosition) {
  if (linear) return true;
  return rotary && std::fabs(maxPosition - minPosition) != 360.0;
}

bool MoveArithmetic::UpdateDistanceLimits(Limits* limits, bool bounded, double foldedPosition, double rawPosition,
                                          double minPosition, double maxPosition, int64_t counterRange) {
  constexpr double kTolerance = 0.001;
  // Each limit is compared with its reference and, when it moved, set to its new value.
  double maxReference, maximum, minReference, minimum;
  if (bounded) {
    const double p = TruncateDecimals(foldedPosition, 3);
    maxReference = maxPosition - p;
    maximum = TruncateDecimals(maxPosition, 3) - p;
    minReference = minPosition - p;
    minimum = TruncateDecimals(minPosition, 3) - p;
  } else {
    const double n = static_cast<double>(counterRange);
    maxReference = maximum = n - rawPosition;
    minReference = minimum = -n - rawPosition;
  }
  bool changed = false;
  if (!(std::fabs(limits->maximum - maxReference) < kTolerance)) {
    limits->maximum = maximum;
    changed = true;
  }
  if (!(std::fabs(limits->minimum - minReference) < kTolerance)) {
    limits->minimum = minimum;
    changed = true;
  }
  return changed;
}

std::string MoveArithmetic::FormatElapsed(double seconds, bool timeOfDay) {
  // Never below zero: a countdown that passed its end shows 0:0:0, not a wrapped count.
  double whole = std::trunc(seconds);
  if (!(whole > 0)) whole = 0;
  const uint64_t s = static_cast<uint64_t>(std::min(whole, 1e15));
  uint64_t hours = s / 3600;
  if (timeOfDay) hours %= 24;
  const uint64_t minutes = (s % 3600) / 60;
  return std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(s % 60);
}

platform::TColor MoveArithmetic::StatusColour(int statusCode) {
  switch (statusCode) {
    case 2: case 6: case 160: case 161: case 162: case 163: case 174: return kRed;
    case 3: case 4: case 5: case 98: case 102: case 175: return kOrange;
    default: return kBlue;
  }
}
