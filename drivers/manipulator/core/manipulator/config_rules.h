#pragma once
// The bounds of the configuration file's numbers, in one place. The loader refuses a file whose
// value lies outside its key's bounds; the setup pages bound their edits by the same entries (a
// page may offer less, never more), so every value a page accepts loads again. A refusal names
// the key or field and the range.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace ConfigRules {

// The accepted range of one key, with the words a message needs.
struct Bounds {
  const char* key;    // the key in the configuration file
  const char* field;  // what a setup page calls it
  double minimum;
  double maximum;
  const char* unit;   // after a number in a message; may be empty
};

inline constexpr int kMaxAxes = 64;
inline constexpr int kMaxProtocolTimeOut = 60000;
inline constexpr int kMaxPresets = 1000;

inline constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
inline constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// [Manipulator]: the axes of one manipulator, over all the files it loads.
inline constexpr Bounds kAxesCount{"AxesCount", "axes", 0, kMaxAxes, "axes"};
// [Manipulator]: the request server's port.
inline constexpr Bounds kPortTCP{"PortTCP", "Port", 1, 65535, ""};
// Axis sections: the dependants of one axis.
inline constexpr Bounds kCountAxisDependence{"CountAxisDependence", "dependants", 0, kMaxAxes, "dependants"};
// Axis sections: the QSD transaction time-out.
inline constexpr Bounds kProtocolTimeOut{"ProtocolTimeOut", "TimeOut", 0, kMaxProtocolTimeOut, "ms"};
// Axis sections: counts read as numbers and truncated to 32 bits.
inline constexpr Bounds kMotorStepsPerRev{"MotorStepsPerRev", "StepsPerRev", kInt32Min, kInt32Max, ""};
inline constexpr Bounds kBLSCalibration{"BLSCalibration", "BLS Calibration", kInt32Min, kInt32Max, ""};
// Axis sections: the controller type (-1 none, 0 QSD, 1 Nanotec, 2 Servo).
inline constexpr Bounds kMotorDriverType{"MotorDriverType", "Motor type", -1, 2, ""};
// Axis sections: the controller's bus address and logical group, one byte each in a frame (255
// addresses every controller).
inline constexpr Bounds kMotorDeviceAddress{"MotorDeviceAddress", "Address", 0, 255, ""};
inline constexpr Bounds kMotorLogicalGroup{"MotorLogicalGroup", "Group", 0, 255, ""};
// Axis sections: the COM port number, -1 for none.
inline constexpr Bounds kAxisPortNo{"AxisPortNo", "Port COM", -1, 255, ""};
// Axis sections: the velocity of a move, a speed (the target gives the direction).
inline constexpr Bounds kVelocity{"Velocity", "Velocity", 0, kInt32Max, ""};
// [ManipulatorForm]: the main window's position presets. More are not read (nor added).
inline constexpr Bounds kPosCount{"PosCount", "position presets", 0, kMaxPresets, "presets"};

inline bool Within(const Bounds& b, double value) { return value >= b.minimum && value <= b.maximum; }
// "from 0 to 60000 ms".
std::string RangeText(const Bounds& b);
// A number as the messages show it: whole numbers without a fraction, others with up to 15
// significant digits.
std::string NumberText(double value);

// The step rate a move sends: trunc(steps per revolution x velocity x gear / units per turn)
// steps per second, a turn being 360 units on a rotary axis and 1 on a linear one. A move at 0
// steps per second never arrives: the loader refuses a file that gives it, and the pages refuse
// an entry that would.
struct Motion {
  double stepsPerRev = 0;
  double velocity = 0;
  double gear = 0;
  bool rotary = false;
};
double StepRate(const Motion& motion);

// Which of the three factors was entered.
enum class Factor { kStepsPerRev, kVelocity, kGear };
// Why an entry that leaves the rate at 0 is refused, naming the field, its value and the least
// value that moves the axis with the other two; nothing when the rate is not 0.
std::optional<std::string> StepRateRefusal(const Motion& motion, Factor entered, const std::string& field,
                                           const std::string& unit);

}  // namespace ConfigRules
