#pragma once
// Double comparisons with a tolerance. The tolerance test is strict, and a NaN anywhere makes
// every comparison false (the code is never built with -ffast-math).
#include <cmath>

inline bool IsEqualDouble(double a, double b, double epsilon) {
  const double difference = a - b;
  return std::fabs(difference) < epsilon;
}

inline bool IsLessDouble(double a, double b, double epsilon, bool orEqual) {
  const double difference = a - b;
  if (std::fabs(difference) < epsilon) return orEqual;
  return a < b;
}

inline bool IsGreaterDouble(double a, double b, double epsilon, bool orEqual) {
  const double difference = a - b;
  if (std::fabs(difference) < epsilon) return orEqual;
  return a > b;
}
