#pragma once
// The writes that every controller on a line receives: a new address or a new logical group is
// sent to the broadcast address, then the page's controller is addressed anew and must answer
// there. Nobody answers a broadcast, so the answer at the new address is what counts.
class MotorDriver;

namespace controller_broadcast {

// Sends address to every controller, then addresses the driver at address and group and asks
// the controller for its version: 0 when it answers there.
int SendAddress(MotorDriver& driver, int address, int group);
// Sends group to every controller at the driver's address, then addresses the driver at group
// and asks the controller for its version: 0 when it answers there.
int SendGroup(MotorDriver& driver, int group);

}  // namespace controller_broadcast
