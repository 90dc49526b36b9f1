#pragma once
// The bounds of the configuration file's numbers, in one place. The loader refuses a file whose
// value lies outside its key's bounds; the setup pages bound their edits by the same entries (a
// page may offer less, never more), so every value a page accepts loads again. A refusal names
// the key or field and the range.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "drivers/manipulator/core/axis/step_rules.h"

namespace ConfigRules {

// The accepted range of one key, with the words a message needs.
struct Bounds {
  const char* key;    // the key in the configuration file; empty for a value no file keeps
  const char* field;  // what a setup page calls it
  double minimum;
  double maximum;
  const char* unit;   // after a number in a message; may be empty
  bool whole = false;  // whole numbers only
};

inline constexpr int kMaxAxes = 64;
inline constexpr int kMaxProtocolTimeOut = 60000;
inline constexpr int kMaxPresets = 1000;

inline constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
inline constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// [Manipulator]: the axes of one manipulator, over all the files it loads.
inline constexpr Bounds kAxesCount{"AxesCount", "axes", 0, kMaxAxes, "axes", true};
// [Manipulator]: the request server's port; the ports below are the system's own (a user's
// program cannot bind them).
inline constexpr Bounds kPortTCP{"PortTCP", "Port", 1025, 65535, "", true};
// Axis sections: the dependants of one axis.
inline constexpr Bounds kCountAxisDependence{"CountAxisDependence", "dependants", 0, kMaxAxes, "dependants", true};
// Axis sections: the QSD transaction time-out.
inline constexpr Bounds kProtocolTimeOut{"ProtocolTimeOut", "TimeOut", 0, kMaxProtocolTimeOut, "ms", true};
// Axis sections: counts read as numbers and truncated to 32 bits.
inline constexpr Bounds kMotorStepsPerRev{"MotorStepsPerRev", "StepsPerRev", 0, 100000000, "", true};
inline constexpr Bounds kBLSCalibration{"BLSCalibration", "BLS Calibration", 0, 1000000, "", true};
// Axis sections: the controller type (-1 none, 0 QSD, 1 Nanotec, 2 Servo).
inline constexpr Bounds kMotorDriverType{"MotorDriverType", "Motor type", -1, 2, "", true};
// Axis sections: the controller's bus address and logical group, one byte each in a frame (255
// addresses every controller).
inline constexpr Bounds kMotorDeviceAddress{"MotorDeviceAddress", "Address", 0, 255, "", true};
inline constexpr Bounds kMotorLogicalGroup{"MotorLogicalGroup", "Group", 0, 255, "", true};
// Axis sections: the COM port number, -1 for none.
inline constexpr Bounds kAxisPortNo{"AxisPortNo", "Port COM", -1, 255, "", true};
// Axis sections: each of the four numbers of a PLC's address.
inline constexpr Bounds kAxisIPPart{"AxisIP", "IP address", 0, 255, "", true};
// Axis sections: the velocity of a move, a speed (the target gives the direction).
inline constexpr Bounds kVelocity{"Velocity", "Velocity", 0, kInt32Max, ""};
// [ManipulatorForm]: the main window's position presets. More are not read (nor added).
inline constexpr Bounds kPosCount{"PosCount", "position presets", 0, kMaxPresets, "presets", true};

// Axis sections: the limits and factors of the axis and calibration pages. A limit pair's
// minimum is not above its maximum (checked apart); a page narrows a bound by the other of the pair.
inline constexpr Bounds kMaxVelocity{"MaxVelocity", "Velocity Max", 0, 1000000000, ""};
inline constexpr Bounds kMinVelocity{"MinVelocity", "Velocity Min", 0, 1000000000, ""};
inline constexpr Bounds kCalibrationVelocity{"CalibrationVelocity", "CalibrationVelocity", 0, 100000000, ""};
inline constexpr Bounds kVelocityCalibDrive{"VelocityCalibDrive", "Velocity Calibration Drive", 0, 1000000000, ""};
inline constexpr Bounds kMaxPosition{"MaxPosition", "Position Max", -100000000, kInt32Max, ""};
inline constexpr Bounds kMinPosition{"MinPosition", "Position Min", -100000000, kInt32Max, ""};
inline constexpr Bounds kDeltaRange{"DeltaRange", "Outside Range", 0, 1000000000, ""};
inline constexpr Bounds kGear{"Gear", "Gear", 0, 100000000, ""};
inline constexpr Bounds kMaxAcceleration{"MaxAcceleration", "Acceleration Max", 0, 1000000000, ""};
inline constexpr Bounds kMinAcceleration{"MinAcceleration", "Acceleration Min", 0, 1000000000, ""};
inline constexpr Bounds kMaxDeceleration{"MaxDeceleration", "Deceleration Max", 0, 10000000000.0, ""};
inline constexpr Bounds kMinDeceleration{"MinDeceleration", "Deceleration Min", 0, 10000000000.0, ""};
inline constexpr Bounds kCurrentNormalMax{"CurrentNormalMax", "Normal Current Max", 0, 100, "A"};
inline constexpr Bounds kCurrentMotionMax{"CurrentMotionMax", "Motion Current Max", 0, 100, "A"};
inline constexpr Bounds kFactorDependency{"FactorDependency", "Factor", -100, 100, ""};
// The ramps, within their limits (a page narrows them to the axis's minimum and maximum).
inline constexpr Bounds kAcceleration{"Acceleration", "Acceleration", 0, 1000000000, ""};
inline constexpr Bounds kDeceleration{"Deceleration", "Deceleration", 0, 10000000000.0, ""};
// Axis sections: the controller's values on its page (currents within the axis's maxima).
inline constexpr Bounds kEncoderNumerator{"EncoderNumerator", "Numerator", 0, 1000, "", true};
inline constexpr Bounds kEncoderDenominator{"EncoderDenominator", "Denominator", 0, 1000, "", true};
inline constexpr Bounds kEncoderWindowSize{"EncoderWindowSize", "Encoder window", 0, 1000000, ""};
inline constexpr Bounds kNormalCurrent{"NormalCurrent", "Normal current", 0, 100, "A"};
inline constexpr Bounds kMotionCurrent{"MotionCurrent", "Motion current", 0, 100, "A"};
inline constexpr Bounds kBLSDistance{"BLSDistance", "Backward limit switch offset", 0, 1000000, ""};
inline constexpr Bounds kFLSDistance{"FLSDistance", "Forward limit switch offset", 0, 1000000, ""};
inline constexpr Bounds kFVelocityLS{"FVelocityLS", "Limit switch velocity", 0, 1000000000, ""};
inline constexpr Bounds kCounterSize{"CounterSize", "Counter size", 0, kInt32Max, "", true};
// The backlash sections' distance.
inline constexpr Bounds kBacklash{"Backlash", "Backlash offset", 0, 100, ""};

// The numbers of an axis section that a setup page edits, each checked by the loader.
inline constexpr const Bounds* kAxisPageKeys[] = {
    &kMaxVelocity,      &kMinVelocity,      &kCalibrationVelocity, &kVelocityCalibDrive, &kMaxPosition,
    &kMinPosition,      &kDeltaRange,       &kGear,                &kMaxAcceleration,    &kMinAcceleration,
    &kMaxDeceleration,  &kMinDeceleration,  &kCurrentNormalMax,    &kCurrentMotionMax,   &kFactorDependency,
    &kAcceleration,     &kDeceleration,     &kEncoderNumerator,    &kEncoderDenominator, &kEncoderWindowSize,
    &kNormalCurrent,    &kMotionCurrent,    &kBLSDistance,         &kFLSDistance,        &kFVelocityLS,
    &kCounterSize,      &kMotorStepsPerRev, &kBLSCalibration};

// Values of the manipulator-wide pages that no loaded key keeps: the compensation rows (a saved
// configuration keeps them) and the Zalar pivot point.
inline constexpr Bounds kCompensationX0{"CompensationX0", "X0", -100000000, kInt32Max, ""};
inline constexpr Bounds kCompensationY0{"CompensationY0", "Y0", -100000000, kInt32Max, ""};
inline constexpr Bounds kCompensationTeta0{"CompensationTeta0", "Theta0", -100000000, kInt32Max, ""};
inline constexpr Bounds kSimpleThiskness{"SimpleThiskness", "Sample Thickness", 0, 1000000, "[mm]"};
inline constexpr Bounds kZalarPointX{"", "Coordinate X", -1000000, 1000000, "[mm]"};
inline constexpr Bounds kZalarPointY{"", "Coordinate Y", -1000000, 1000000, "[mm]"};
inline constexpr Bounds kZalarPointZ{"", "Sample thickness", -1000000, 1000000, "[mm]"};

inline bool Within(const Bounds& b, double value) { return value >= b.minimum && value <= b.maximum; }
// "from 0 to 60000 ms".
std::string RangeText(const Bounds& b);
// A number as the messages show it: whole numbers without a fraction, others with up to 15
// significant digits.
std::string NumberText(double value);

// The step rate a move sends: trunc(steps per revolution x velocity x gear / units per
// revolution) steps per second, by the step rules. A move at 0 steps per second never arrives: the
// loader refuses a file that gives it, and the pages refuse an entry that would.
struct Motion {
  double stepsPerRev = 0;
  double velocity = 0;
  double gear = 0;
  // The axis's (Axis::GetUnitsPerRevolution); for an axis a file has yet to make, its kind's
  // (StepRules::UnitsPerRevolutionOf).
  double unitsPerRevolution = StepRules::UnitsPerRevolutionOf(false);
};
double StepRate(const Motion& motion);

// Which of the three factors was entered.
enum class Factor { kStepsPerRev, kVelocity, kGear };
// Why an entry that leaves the rate at 0 is refused, naming the field, its value and the least
// value that moves the axis with the other two; nothing when the rate is not 0.
std::optional<std::string> StepRateRefusal(const Motion& motion, Factor entered, const std::string& field,
                                           const std::string& unit);

}  // namespace ConfigRules
