#pragma once
// The arithmetic behind the move forms, kept apart from the windows so it is tested alone.
#include <cstdint>
#include <string>

#include "platform/vcl_types.h"

class MoveArithmetic {
 public:
  // The signed way from current to destination on a rotary axis of range [min, max]: straight,
  // or around the end of the range when that is shorter (a tie keeps the straight way).
  static double ShorterDistance(double current, double destination, double min, double max);

  // x cut to `digits` decimals towards minus infinity (30.0004 -> 30.000, -0.0004 -> -0.001).
  static double TruncateDecimals(double x, int digits);

  // How far, in axis units, the controller's 24-bit counter reaches:
  // 16777215 / (gear * steps per revolution) * units per revolution, towards zero. Worked out in
  // the counter range of the axis (TravelRules::CounterRange) clamped to the 32-bit range.
  static int64_t CounterRangeUnits(double gear, int stepsPerRev, double unitsPerRevolution);

  // The backlash overshoot a relative move adds to the shown target: the backward distance when
  // the move goes up and the type is backward (2), minus the forward distance when it goes down
  // and the type is forward (1), else 0.
  static double BacklashOvershoot(double foldedTarget, double rawPosition, int backlashType,
                                  double forwardDistance, double backwardDistance);

  // The limits of the relative form's distance edit.
  struct Limits {
    double minimum = 0.0;
    double maximum = 0.0;
  };
  // Bounded axes (linear, or rotary whose range is not a full 360): from the truncated folded
  // position to the range ends. Full-circle and other axes: +-counter range minus the raw position.
  // A limit moves only when it differs from the new one by 0.001 or more; true when one moved.
  static bool UpdateDistanceLimits(Limits* limits, bool bounded, double foldedPosition, double rawPosition,
                                   double minPosition, double maxPosition, int64_t counterRange);
  // True when a relative form treats the axis as bounded by its range.
  static bool IsBoundedRange(bool rotary, bool linear, double minPosition, double maxPosition);

  // "h:m:s" without leading zeros of a span in seconds, truncated; a negative span shows 0:0:0.
  // With timeOfDay the hours are taken modulo 24.
  static std::string FormatElapsed(double seconds, bool timeOfDay);

  // The background of a move panel's status line for a driver status code: red for errors,
  // orange for limit switches and resets, blue otherwise.
  static platform::TColor StatusColour(int statusCode);
  static constexpr platform::TColor kRed = 255;
  static constexpr platform::TColor kOrange = 35071;
  static constexpr platform::TColor kBlue = 16744448;
};
