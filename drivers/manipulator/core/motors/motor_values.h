#pragma once
// Values that every motor driver and the axes share.
#include <cmath>

namespace motor {

// Ramps (acceleration and deceleration) are kept to a tenth of a thousandth, ties to even.
inline double RoundRamp(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }

}  // namespace motor
