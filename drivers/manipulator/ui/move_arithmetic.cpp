/*
 * Works on plain numbers and keeps nothing between calls; the one thing it changes is the Limits
 * the caller passes in. The axis rules come from elsewhere: the shorter way and the counter range
 * from TravelRules, the status classes from DriverStatus. UpdateDistanceLimits takes its choice
 * between range ends and counter range as a flag, the question IsBoundedRange answers.
 */
#include "drivers/manipulator/ui/move_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/travel_rules.h"
#include "drivers/manipulator/core/axis/axis_codes.h"

double MoveArithmetic::ShorterDistance(double current, double destination, double min, double max) {
  return TravelRules::ShorterDistance(current, destination, min, max);
}

double MoveArithmetic::TruncateDecimals(double x, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::floor(x * scale) / scale;
}

int64_t MoveArithmetic::CounterRangeUnits(double gear, int stepsPerRev, double unitsPerRevolution) {
  // The lower bound is the negated maximum, not the 32-bit minimum, so the result can change sign
  // and still fit.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return std::clamp(TravelRules::CounterRange(gear, stepsPerRev, unitsPerRevolution), -kMax, kMax);
}

double MoveArithmetic::BacklashOvershoot(double foldedTarget, double rawPosition, int backlashType,
                                         double forwardDistance, double backwardDistance) {
  // Folded target 10 against raw position 12 gives -2, a downward move: with the forward type and
  // a forward distance of 0.5 the overshoot is -0.5. An equal target and position give 0.
  const double d = foldedTarget - rawPosition;
  if (d > 0 && backlashType == BacklashType::kBacklashBackward) return backwardDistance;
  if (d < 0 && backlashType == BacklashType::kBacklashForward) return -forwardDistance;
  return 0.0;
}

bool MoveArithmetic::IsBoundedRange(bool rotary, bool linear, double minPosition, double maxPosition) {
  if (linear) return true;
  // The comparison is exact: 0 to 360 and -180 to 180 are unbounded, 0 to 359.9 is bounded. An
  // axis neither rotary nor linear is unbounded too.
  return rotary && std::fabs(maxPosition - minPosition) != 360.0;
}

bool MoveArithmetic::UpdateDistanceLimits(Limits* limits, bool bounded, double foldedPosition, double rawPosition,
                                          double minPosition, double maxPosition, int64_t counterRange) {
  constexpr double kTolerance = 0.001;
  // Each limit is compared with its reference and, when it moved, set to its new value.
  double maxReference, maximum, minReference, minimum;
  if (bounded) {
    // With maximum 100.0006 and position 30.0004, p is 30.000, the reference 70.0006 and the
    // stored limit 70.000. The cut stays under the tolerance, so a second call with the same
    // numbers reports no change.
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
  // The negated less-than makes a NaN limit count as moved, so it gets replaced.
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
  // The cap keeps the conversion to an integer defined for huge or infinite spans. 90061.7 seconds
  // gives 25:1:1, or 1:1:1 as a time of day.
  const uint64_t s = static_cast<uint64_t>(std::min(whole, 1e15));
  uint64_t hours = s / 3600;
  if (timeOfDay) hours %= 24;
  const uint64_t minutes = (s % 3600) / 60;
  return std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(s % 60);
}

platform::TColor MoveArithmetic::StatusColour(int statusCode) {
  using DriverStatus::Class;
  switch (DriverStatus::Classify(statusCode)) {
    case Class::kFault: return kRed;
    case Class::kReset: case Class::kNoCommunication: case Class::kProtection: case Class::kOnSwitch:
    case Class::kLocked:
      return kOrange;
    // A switch reached during a move is told by the text; the line stays blue.
    case Class::kSwitchReached: case Class::kOther: return kBlue;
  }
  return kBlue;
}
