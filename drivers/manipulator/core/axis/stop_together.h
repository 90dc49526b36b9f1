#pragma once
// A group stop: every axis's controller is sent its stop at once, each from a thread of its own, so
// a controller that does not answer never holds up the stop of a controller on another line. The
// threads are spare ones an earlier stop left waiting (platform::RunOnSpareThread), new ones only
// when none waits: a stop does not wait while threads are started or ended elsewhere. On a
// shared line a stop's first try goes before the frames waiting there, after the frame under way
// and the first tries asked before it (threads of controllers known to be silent are started last,
// so the others usually go first). The call returns once every controller has had one try of its
// stop: answered, or one time-out without an answer.
//
// From the try that a controller leaves unanswered, the stop is owed to it (MotorDriver::OweStop)
// and its axis reads no communication (Axis::NoteStopUnanswered). The same thread then sends the
// stop again (the driver's re-sends, none once the controller is known to be silent) and holds no
// one: the call has returned, and from then on the thread uses only the driver, never the axis. A
// stop no try reached stays owed: the axis's poll sends it before anything else (PayOwed) until the
// controller answers.
//
// One stop frame goes to a controller at a time, whoever sends it (a first try, a re-send, the
// payment of an owed stop). A stop asked while such a frame is under way takes that frame's answer
// when the frame is of its kind or stronger and no start has been sent to the axis since that frame
// was asked; otherwise it waits for the frame and sends its own.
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
// or once more after the last, and counts as unanswered. Returns each axis's answer to its first
// try, in the order of axes (MotorDriver's codes; kWrongState for an axis without a driver, or
// whose driver is going). The caller holds no axis lock.
std::vector<int> Stop(const std::vector<Axis*>& axes, bool pause);

// A stop of one controller outside the axes' stops: a calibration run's own, sent to the run's
// driver, which the axis may have replaced by then. It goes as the group stop sends it (joining a
// stop frame under way, re-sent, owed while unanswered), all from the calling thread, which keeps
// the driver and holds no axis lock; to a driver already abandoned (the manipulator's end) it
// still has its one try. The answer to its first try.
int StopDriver(Axis& axis, MotorDriver* driver, bool plain);

// Sends the axis's controller the stop it is owed, if one is: a frame of that kind or a stronger one
// under way answers for it, and while the stop's re-sends go on, their next frame does. True once
// nothing is owed; false (the axis marked as without communication) while the stop stays
// unanswered. The caller holds no axis lock and keeps the driver.
bool PayOwed(Axis& axis, MotorDriver* driver);

// Called before a driver is deleted: a stop still re-sent to its controller ends after the try
// under way, stops queued behind that try send nothing, and the call returns once no stop uses the
// driver (within about one protocol time-out). The caller holds no axis lock.
void Forget(MotorDriver* driver);
// Forget's first half, for drivers that go together (the manipulator's end): nothing more is sent
// to the controller from now on (but a calibration run's own stop, StopDriver), and the call
// returns at once; the stops under way end together, each after its try on the line, instead of
// one driver after the other. Forget follows for each.
void Abandon(MotorDriver* driver);

}  // namespace StopTogether
