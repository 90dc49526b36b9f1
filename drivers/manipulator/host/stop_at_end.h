#pragma once
// The end of a host's use of the manipulator (kinetra_host's end, a remote close): no axis is left
// driving with no program watching it.
#include <chrono>
#include <string>
#include <vector>

class Manipulator;

// The library's end: stops every axis and waits, at most `limit` for all of them together, until
// each one's controller has told that it stands; from then on no controller is asked anything
// twice (MotorDriver::EndRetries), so that what follows (the polls' last reads) is short however
// many are silent. The names of the axes that did not confirm (moving still, or silent) in axis
// order.
std::vector<std::string> StopAndWaitForRest(Manipulator& manipulator, std::chrono::milliseconds limit);
// Its first step alone: no re-tries from now on, then the stop of every axis.
void StopWithoutRetries(Manipulator& manipulator);
