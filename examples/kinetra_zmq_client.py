#!/usr/bin/python3
"""Drives the manipulator through its ZeroMQ request server (kinetra_host, as scripts/demo runs it).

    examples/kinetra_zmq_client.py              the axes, their positions and the state
    examples/kinetra_zmq_client.py X=10 R=90    moves X to 10 mm and R to 90 degrees, waits, reads back
    examples/kinetra_zmq_client.py --close      asks the host to close (kinetra_host then ends)

--port N chooses the server's port (default: $KINETRA_PORT, else 5555). Run it with /usr/bin/python3,
which has Debian's python3-zmq. The frames and commands: docs/remote-interfaces.md.
"""
import argparse
import os
import struct
import sys
import time

import zmq

# The request frames' names, as include/kinetra.h gives them (KINETRA_REQ_..., KINETRA_REPLY_...).
REQ_START = 0xAA
REQ_SHOW_SETUP = 1
REQ_RESET = 2
REQ_LIB_INFO = 3
REQ_TEST_COMMUNICATION = 4
REQ_MANIPULATOR_INFO = 5
REQ_STATUS = 6
REQ_INIT_AXIS = 7
REQ_MOVE = 8
REQ_READ_POSITIONS = 9
REQ_STOP = 10
REQ_CLOSE = 11
REPLY_DONE = 0
REPLY_NOT_DONE = 1  # no manipulator, or no window to show or close
REPLY_REFUSED = 2  # a move the manipulator refused: nothing moves

STATES = {0: "moving", 1: "at rest", 2: "stopped", 3: "no manipulator, or an axis in error", 4: "no communication"}


class Manipulator:
    def __init__(self, port):
        self.endpoint = "tcp://127.0.0.1:%d" % port
        self.socket = zmq.Context.instance().socket(zmq.REQ)  # one request, then its reply
        self.socket.setsockopt(zmq.LINGER, 0)
        self.socket.connect(self.endpoint)

    def request(self, command, data=b"", timeout_s=5):
        """Sends one frame; returns the reply's status byte and payload."""
        body = bytes([command, len(data) >> 8, len(data) & 0xFF]) + data
        self.socket.setsockopt(zmq.RCVTIMEO, timeout_s * 1000)
        self.socket.send(bytes([REQ_START]) + body + bytes([sum(body) & 0xFF]))
        try:
            reply = self.socket.recv()
        except zmq.Again:
            sys.exit("no reply from %s: is kinetra_host (or scripts/demo) running?" % self.endpoint)
        length = (reply[2] << 8) | reply[3]
        if len(reply) != length + 6 or reply[1] != command or reply[length + 5] != sum(reply[1:length + 4]) & 0xFF:
            sys.exit("request %d was not accepted; the reply was %s" % (command, reply.hex(" ")))
        return reply[4], reply[5:length + 4]

    def axes(self):
        """(name, unit, rotary, minimum, maximum) of each axis, from the 497-byte information record."""
        record = self.request(REQ_MANIPULATOR_INFO)[1]
        count = min(struct.unpack_from("<i", record, 0)[0], 6)
        axes = []
        for i in range(count):
            name, unit, rotary, _, low, high = struct.unpack_from("<32s32sBBdd", record, 4 + 82 * i)
            text = lambda raw: raw.split(b"\0")[0].decode("utf-8")
            axes.append((text(name), text(unit), bool(rotary), low, high))
        return axes

    def state(self):
        return self.request(REQ_STATUS)[1][0]

    def positions(self):
        """Six positions (folded into each axis's range) and six velocities."""
        values = struct.unpack("<12f", self.request(REQ_READ_POSITIONS)[1])
        return list(values[:6]), list(values[6:])

    def move(self, targets, velocities):
        """Six targets and six velocities (0: 1.0). Returns the reply's status: 0 started, else refused."""
        # The reply comes once the axes move, or after seconds when one cannot start.
        return self.request(REQ_MOVE, struct.pack("<12f", *(targets + velocities)), timeout_s=60)[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=int(os.environ.get("KINETRA_PORT", 5555)))
    parser.add_argument("--close", action="store_true", help="ask the host to close")
    parser.add_argument("targets", nargs="*", metavar="AXIS=TARGET")
    args = parser.parse_args()
    manipulator = Manipulator(args.port)
    if args.close:
        status = manipulator.request(REQ_CLOSE)[0]
        print("close requested" if status == REPLY_DONE else "the host has no main window to close")
        return 0 if status == REPLY_DONE else 1

    axes = manipulator.axes()
    names = [axis[0] for axis in axes]
    targets, velocities = manipulator.positions()  # axes not named stay where they are
    for item in args.targets:
        name, _, value = item.partition("=")
        if name not in names:
            parser.error("no axis %r; the axes are %s" % (name, ", ".join(names) or "none"))
        try:
            targets[names.index(name)] = float(value)
        except ValueError:
            parser.error("%s: the target is not a number" % item)
    if args.targets:
        status = manipulator.move(targets, velocities)
        if status != REPLY_DONE:
            sys.exit("the move was refused (status %d); kinetra_host's log says why" % status)
        deadline = time.monotonic() + 600
        while manipulator.state() == 0 and time.monotonic() < deadline:
            time.sleep(0.1)

    positions, velocities = manipulator.positions()
    for i, (name, unit, rotary, low, high) in enumerate(axes):
        print("%-8s %10.3f %-3s (velocity %.3f %s/s, range %g to %g%s)" %
              (name, positions[i], unit, velocities[i], unit, low, high, ", rotary" if rotary else ""))
    print("state:", STATES.get(manipulator.state(), "unknown"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
