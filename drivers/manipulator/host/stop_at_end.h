#pragma once
// The end of a host's use of the manipulator (kinetra_host's end, a remote close): no axis is left
// driving with no program watching it.
#include <chrono>
#include <string>
#include <vector>

class Manipulator;

// Stops every axis and waits, at most `limit`, until each one's controller has told that it
// stands. The names of the axes that did not (moving still, or silent) in axis order.
std::vector<std::string> StopAndWaitForRest(Manipulator& manipulator, std::chrono::milliseconds limit);
