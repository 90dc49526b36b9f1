#pragma once
// The end of a host's use of the manipulator (kinetra_host's end, a remote close): no axis is left
// driving with no program watching it.
#include <chrono>
#include <string>
#include <vector>

class Manipulator;

// Stops every axis and waits, at most `limit` for all of them together, until each one's
// controller has told that it stands. The names of the axes that did not confirm (moving still, or
// silent) in axis order.
std::vector<std::string> StopAndWaitForRest(Manipulator& manipulator, std::chrono::milliseconds limit);
// For the program's end only, before its stop: from now on a frame a controller does not answer is
// not sent again (MotorDriver::EndRetries), so that a silent one's re-tries hold a shared line from
// no other controller's stop and confirmation, and the polls' last reads are short however many
// are silent. A stop's own re-sends go on (one try each) until the manipulator goes.
void EndRetries(Manipulator& manipulator);
