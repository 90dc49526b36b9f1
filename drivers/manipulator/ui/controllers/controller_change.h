#pragma once
// When the setup window may change which controller an axis talks to (its driver type, its port or
// network address, its device address or group), or leave it with none (the axis removed, or all
// of them by New or Open): only while that controller is known to stand. Not while the axis moves
// (states 1, 3 and 4), a start is on its way or not read back yet, or its controller went silent
// in the middle of a move, and not while a stop is owed to the controller: an owed stop goes to the
// controller the driver names, so with another named (or none), the controller that never
// confirmed its stop would hear no more of it and drive on.
#include <string>
#include <vector>

class Axis;

namespace controller_change {

// A stop sent to the axis's controller that the controller has not confirmed yet.
bool StopOwed(Axis& axis);
// The axis's controller may be moving, or still owes a stop (above).
bool InMotion(Axis& axis);
// The refusal for a change while InMotion holds: the moving-axis text, and with a stop owed, a
// line naming the axis and its controller that says the stop is still owed to it, and the ways out
// when that controller stays silent.
std::string RefusalText(Axis& axis, const std::string& inMotionText);
// The same for a change that takes every one of the axes from its controller: whether one of them
// is InMotion, and the text with a line for each stop owed.
bool InMotion(const std::vector<Axis*>& axes);
std::string RefusalText(const std::vector<Axis*>& axes, const std::string& inMotionText);

// The texts of the refusals.
inline constexpr const char* kAddressInMotion = "Axis in motion. You can't change the device address";
inline constexpr const char* kGroupInMotion = "I'm in motion. You can't change the logical device group";
inline constexpr const char* kDriverTypeInMotion = "Axis in motion. You can't change the motor driver type";

}  // namespace controller_change
