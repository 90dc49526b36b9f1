#pragma once
// What the configuration loader refuses, in one place: only what a load cannot take safely (more
// axes than a manipulator holds, an address or group no frame carries, a count beyond 32 bits, a
// time-out a stop would wait out on a silent controller).
// Every other value loads as the file gives it. The setup pages keep ranges of their own, which
// they clamp entries to; where a page edits a key refused here, its range lies within this one (a
// page never makes a file the loader refuses). A refusal names the key and the range.
#include <cstdint>
#include <limits>
#include <string>

namespace ConfigRules {

// The range the loader takes for one key, with the words a message needs.
struct Bounds {
  const char* key;  // the key in the configuration file
  double minimum;
  double maximum;
  const char* unit;   // after a number in a message; may be empty
};

inline constexpr int kMaxAxes = 64;
// A stop waits one try of each controller it reaches, bounded by the controller's time-out.
inline constexpr int kMaxProtocolTimeOut = 60000;
inline constexpr int kMaxPresets = 1000;

inline constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
inline constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// [Manipulator]: the axes of one manipulator, over all the files it loads.
inline constexpr Bounds kAxesCount{"AxesCount", 0, kMaxAxes, "axes"};
// Axis sections: the QSD transaction time-out (one below 0 is taken as 0).
inline constexpr Bounds kProtocolTimeOut{"ProtocolTimeOut", kInt32Min, kMaxProtocolTimeOut, "ms"};
// Axis sections: counts read as numbers and truncated to a 32-bit integer.
inline constexpr Bounds kMotorStepsPerRev{"MotorStepsPerRev", kInt32Min, kInt32Max, ""};
inline constexpr Bounds kBLSCalibration{"BLSCalibration", kInt32Min, kInt32Max, ""};
// Axis sections: the controller's bus address and logical group, one byte each in a frame (255
// addresses every controller).
inline constexpr Bounds kMotorDeviceAddress{"MotorDeviceAddress", 0, 255, ""};
inline constexpr Bounds kMotorLogicalGroup{"MotorLogicalGroup", 0, 255, ""};
// [ManipulatorForm]: the main window's position presets. More are not read (nor added).
inline constexpr Bounds kPosCount{"PosCount", 0, kMaxPresets, "presets"};

inline constexpr bool Within(const Bounds& b, double value) { return value >= b.minimum && value <= b.maximum; }
// Whether a page's range minimum .. maximum lies within what the loader takes for the key.
inline constexpr bool Holds(const Bounds& b, double minimum, double maximum) {
  return Within(b, minimum) && Within(b, maximum);
}
// "from 0 to 255".
std::string RangeText(const Bounds& b);
// A number as the messages show it: whole numbers without a fraction, others with up to 15
// significant digits.
std::string NumberText(double value);

}  // namespace ConfigRules
