#pragma once
// Stops owed to controllers whose driver has gone: a configuration loaded again while a controller
// was silent after a stop. The next driver of that controller (same kind, line, address and
// logical group: a controller takes no frame of another group) owes the stop in turn, so the
// controller hears it first when it answers again, whatever is loaded by then, instead of driving
// on to the target it had before the stop.
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

class MotorDriver;

namespace OwedStops {

// Keeps the stop the driver still owes, if any, for the next driver of its controller.
void LeaveBehind(MotorDriver& driver);
// The driver owes the stop left behind for its controller, if there is one. Asked when an axis's
// poll starts, so the poll sends that stop before anything else.
void TakeOver(MotorDriver& driver);

// A controller as an axis section of a configuration file names it (the keys MotorDriverType,
// AxisPortNo, AxisIP, MotorDeviceAddress and MotorLogicalGroup), with the axis that talked to it.
struct Controller {
  AnsiString axis;
  int type = -1;
  int port = -1;
  AnsiString ip;
  int address = -1;
  int group = -1;        // -1 for a driver whose frames carry no group
  bool network = false;  // its line is a network address, not a port
  // "address 2 in group 1 on COM5", "address 1 at 192.168.0.7", or "address 3 in group 255" where
  // the line names no port.
  AnsiString Where() const {
    AnsiString where = "address " + std::to_string(address);
    if (group >= 0) where += " in group " + std::to_string(group);
    if (network) return where + " at " + ip;
    if (port > 0) return where + " on COM" + std::to_string(port);
    return where;
  }
};
// The controller the driver talks to.
Controller Describe(MotorDriver& driver);
// The controller the driver owes a stop to; none when it owes none, or names no line (such a
// stop cannot be left behind).
std::optional<Controller> OwedBy(MotorDriver& driver);
// The controllers owed a stop that a driver left behind and no driver has taken over yet.
std::vector<Controller> Left();

}  // namespace OwedStops
