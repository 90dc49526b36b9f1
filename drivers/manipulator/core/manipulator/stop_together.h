#pragma once
// A group stop: every axis's controller is told at once, each on a thread of its own, so a
// controller that does not answer never delays the stop of another. Axes whose controller has
// stopped answering are asked last, after the others have their turn on a shared line.
#include <vector>

class Axis;

namespace StopTogether {

// Stops each axis's own controller (not its dependants: they are in the list themselves) and
// returns once every stop has had its answer or its time-out.
void Stop(const std::vector<Axis*>& axes, bool pause);

}  // namespace StopTogether
