#pragma once
// Values that every motor driver and the axes share.
#include <cmath>

namespace motor {

// The bus address and the logical group every controller on a line listens to.
inline constexpr int kBroadcastAddress = 255;
inline constexpr int kBroadcastGroup = 255;

// Ramps (acceleration and deceleration) are kept to a tenth of a thousandth, ties to even.
inline double RoundRamp(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }

}  // namespace motor
