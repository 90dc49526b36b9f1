#pragma once
// The checks an entry of the User and Axis pages passes before the axis takes it: each refusal is
// shown in a message naming the field and what is accepted.
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/step_rules.h"

class Axis;

namespace axis_entry {

// The axis's unit in brackets ("[mm/s]"), read through one of its unit getters.
std::string Unit(Axis* axis, int (Axis::*getter)(std::string*));

// A distance (or, with velocity, a speed) whose step count a controller cannot hold at this gear is
// refused, naming it and the largest that fits.
bool RefuseUncountable(Axis* axis, const char* what, double value, double gear, bool velocity = false);
// The same for the first of the values the axis keeps in steps that does not fit.
bool RefuseUncountable(Axis* axis, const std::vector<StepRules::Kept>& kept, double gear);

}  // namespace axis_entry
