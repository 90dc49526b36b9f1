#!/usr/bin/python3
"""kinetra_host with R following X (factor 1) on the QSD simulator, driven by a ZeroMQ client:

- A move that leaves X where it is and gives R a target of its own (R's part comes after X's):
  the status reads 0 from the move's reply on, and 1 only once R stands at its target.
- A move asked while R makes its own part of the move before (a client that replaces a move), R
  just past its zero: R follows X's 10 mm by 10 degrees the short way and ends where it read,
  three times over; it never sets off the long way round.
"""
import os
import struct
import sys

import zmq

import kinetra_rig
from kinetra_client import ask, connect

STEP = 0.9  # degrees per step of R's controller


def main():
    # The ramp band lets the follower take its leader's ramps (without one it crawls beside it).
    band = ["MinAcceleration=1", "MaxAcceleration=100", "MinDeceleration=1", "MaxDeceleration=100"]
    rig = kinetra_rig.Rig(axis_keys={0: band + ["CountAxisDependence=1", "AxisDependence0=R"],
                                     1: band + ["FactorDependency=1"]})
    host = None
    try:
        command = [os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir]
        host = kinetra_rig.HostProcess(command, "kinetra_host", env=rig.env)
        context = zmq.Context()
        socket = connect(context, rig.port, 20000)

        def status():
            return ask(socket, 6)[1][0]

        def read():
            return struct.unpack_from("<2f", ask(socket, 9)[1], 0)

        def move(x, r, x_velocity=10.0, r_velocity=20.0):
            state, _ = ask(socket, 8, struct.pack("<12f", x, r, 0, 0, 0, 0, x_velocity, r_velocity, 0, 0, 0, 0))
            assert state == 0

        def until_over(holds, what):
            """Status requests until the status leaves 0; after each, the positions read must hold."""
            def over():
                code = status()
                x, r = read()
                assert holds(code, x, r), (what, code, x, r)
                return code != 0
            kinetra_rig.wait_until(over, what)

        kinetra_rig.wait_until(lambda: status() == 1, "the axes at rest")

        # X stays; R's own part of the move comes once X's is done.
        x0, r0 = read()
        move(x0, 45.0)
        until_over(lambda code, x, r: code == 0 or (abs(r - 45.0) < 1e-3 and abs(x - x0) < 1e-3),
                   "R's own part to end before the status says it is over")
        assert status() == 1 and abs(read()[1] - 45.0) < 1e-3, read()

        # A move asked while R makes its own part of the one before, just past R's zero: X's 10 mm
        # take R back across it by 10 degrees before R follows (its counters are shifted for the
        # follow), then R goes the 10 degrees forward to where it read.
        for cycle in range(3):
            x0, _ = read()
            move(x0, 0.0)
            until_over(lambda code, x, r: True, "R at its zero (cycle %d)" % cycle)
            move(x0, 60.0, r_velocity=10.0)
            kinetra_rig.wait_until(lambda: read()[1] >= 2 * STEP, "R's own part to start")
            x1, r1 = read()
            move(x0 + 10.0, r1)

            def on_the_short_way(code, x, r):
                way = (r - r1 + 180.0) % 360.0 - 180.0  # where R reads against where it began
                return -10.0 - 2 * STEP <= way <= 3 * STEP
            until_over(lambda code, x, r: on_the_short_way(code, x, r),
                       "R to follow X the short way (cycle %d)" % cycle)
            x, r = read()
            assert status() == 1 and abs(x - (x0 + 10.0)) < 1e-3 and abs(r - r1) < 1e-3, (cycle, x0, r1, x, r)
        socket.close()
        context.term()
    finally:
        if host is not None:
            host.process.terminate()
            host.wait()
        rig.close()
    print("the status read 0 until the follower's own part was done; a move asked meanwhile took R the short way")


if __name__ == "__main__":
    sys.exit(main())
