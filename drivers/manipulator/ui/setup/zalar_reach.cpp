/*
 * Turns a pivot point into the travel it needs and checks the ranges of the translation axes
 * against it.
 */
#include "drivers/manipulator/ui/setup/zalar_reach.h"

#include <cmath>

double ZalarReach::Sweep(double x, double y, double z) { return 2.0 * (std::sqrt(x * x + y * y) + z); }

bool ZalarReach::Reachable(double sweep, const std::vector<double>& ranges) {
  if (ranges.empty() || std::isnan(sweep)) return false;
  // The negated comparison also refuses a NaN range, and a range equal to the sweep.
  for (double range : ranges)
    if (!(range > sweep)) return false;
  return true;
}
