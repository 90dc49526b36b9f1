#pragma once
// Stops owed to controllers whose driver has gone: a configuration loaded again while a controller
// was silent after a stop. The next driver of that controller (same kind, line and address) owes
// the stop in turn, so the controller hears it first when it answers again, whatever is loaded by
// then, instead of driving on to the target it had before the stop.
class MotorDriver;

namespace OwedStops {

// Keeps the stop the driver still owes, if any, for the next driver of its controller.
void LeaveBehind(MotorDriver& driver);
// The driver owes the stop left behind for its controller, if there is one. Asked when an axis's
// poll starts, so the poll sends that stop before anything else.
void TakeOver(MotorDriver& driver);

}  // namespace OwedStops
