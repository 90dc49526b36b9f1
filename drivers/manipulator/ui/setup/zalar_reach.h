#pragma once
// Whether a pivot point of the Zalar rotation can be reached, kept apart from the window: the
// translation axes (roles X, Y, Z) must each travel more than the point's sweep.
#include <vector>

class ZalarReach {
 public:
  // The travel a pivot point asks of each translation axis: 2 x (sqrt(x^2 + y^2) + z).
  static double Sweep(double x, double y, double z);
  // At least one translation axis, and every one's range (max - min) strictly wider than sweep.
  static bool Reachable(double sweep, const std::vector<double>& ranges);
};
