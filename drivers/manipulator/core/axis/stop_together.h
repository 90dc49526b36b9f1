#pragma once
// A group stop: every axis's controller is sent its stop at once, each from a thread of its own, so
// a controller that does not answer never holds up the stop of a controller on another line. On a
// shared line the port serves in arrival order: a try may first wait for the ones under way, one
// time-out each at most (threads of controllers known to be silent are started last, so the others
// usually queue first). The call returns once every controller has had one try of its stop:
// answered, or one time-out without an answer. A controller that did not answer is sent the stop
// again afterwards (the driver's re-sends, none once it is known to be silent) by the same thread,
// which holds no one: the call has returned, and from then on the thread uses only the driver,
// never the axis. A stop that no try reached stays owed to its controller (MotorDriver::OweStop):
// the axis's poll sends it before anything else once that controller answers again.
//
// Each axis is stopped on a thread that takes that axis's lock: no caller of Stop, nor of
// Axis::Stop, holds an axis lock, or the call and that thread wait for each other.
#include <vector>

class Axis;
class MotorDriver;

namespace StopTogether {

// Stops each axis's own controller (not its dependants: they are in the list themselves). The
// axes stay alive for the call; their drivers may go meanwhile (see Forget). A stop that comes
// while a controller is still being sent an earlier stop's re-sends joins them (a plain stop makes
// the re-sends plain) instead of waiting for them on the line: it goes out with the next re-send,
// or once more after the last. Returns each axis's answer to its first try, in the order of axes
// (MotorDriver's codes; kWrongState for an axis without a driver, or whose driver is going).
// The caller holds no axis lock.
std::vector<int> Stop(const std::vector<Axis*>& axes, bool pause);

// Called before a driver is deleted: a stop still re-sent to its controller ends after the try
// under way, stops queued behind that try send nothing, and the call returns once no stop uses the
// driver (within about one protocol time-out). The caller holds no axis lock.
void Forget(MotorDriver* driver);

}  // namespace StopTogether
