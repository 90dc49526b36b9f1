#!/usr/bin/python3
"""What a ZeroMQ move of every axis answers, and which of its axes were sent their start, on a slow
serial line or beside a controller that does not hear its start.

Everything runs as a user runs it: qsd_sim (the QSD simulator program) plays the controllers on its
own pseudo-terminal; a pass-through line between kinetra_host and the simulator (the Proxy of
../qsd_line.py, linked as the host's COM5) records which frame went to which controller, and here
also holds each of the simulator's replies back a while (a slow line) and drops the start frames
('G') addressed to a chosen controller (one that does not hear its start); kinetra_host runs in a
run directory of its own with linear axes on that line; a ZeroMQ REQ client (pyzmq) sends the move.

    /usr/bin/python3 measure_starts.py BUILD_RUN_DIR [--runs N] [--cases slow,deaf,deaf500]

Cases (each run N times, a fresh host each time):
- slow: six axes (addresses 1 to 6), every reply 30 to 35 ms late; a move of all six by 5 mm.
- deaf: X, Y, Z (ProtocolTimeOut 250 ms), Y's controller does not hear its start; X, Y, Z by 5 mm.
- deaf500: the same with ProtocolTimeOut 500 ms.
Printed for each run: the move's reply time and status, how many controllers had been sent their
start when the reply came, and which had been 10 s later.
"""
import argparse
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import qsd_line  # noqa: E402
from qsd_line import START, Client, Proxy, wait  # noqa: E402

NAMES = ("X", "Y", "Z", "W", "V", "U")


class SlowProxy(Proxy):
    """The recording line, with each reply held back between `delay` seconds and the start frames to
    the addresses in `deaf` dropped."""

    def __init__(self, sim_path, link_path, delay=(0.0, 0.0), deaf=()):
        super().__init__(sim_path, link_path)
        self.delay = delay
        self.deaf = set(deaf)

    def drops(self, address, command):
        return address in self.deaf and command == START

    def hold_reply(self):
        if self.delay[1] > 0:
            time.sleep(random.uniform(*self.delay))


class Rig(qsd_line.Rig):
    def __init__(self, run, axes, port, timeout_ms=250, delay=(0.0, 0.0), deaf=()):
        super().__init__(run, NAMES[:axes], port, timeout_ms,
                         proxy=lambda sim, link: SlowProxy(sim, link, delay, deaf), prefix="starts-measure-")
        self.watcher = Client(port, 60000)
        wait(lambda: self.watcher.status() == 1, "the host at rest", 120)

    def started(self, after):
        """The names of the axes whose controller heard a start after that time."""
        return [NAMES[a] for a in range(self.axes) if START in self.proxy.heard(a + 1, after)]


def one_run(run, port, axes, timeout_ms, delay, deaf):
    rig = Rig(run, axes, port, timeout_ms, delay, deaf)
    try:
        client = Client(port, 120000)
        targets = [5.0] * axes + [0.0] * (6 - axes)
        velocities = [10.0] * axes + [0.0] * (6 - axes)
        asked = time.monotonic()
        reply = client.ask(8, struct.pack("<12f", *(targets + velocities)))
        answered = time.monotonic()
        at_reply = rig.started(asked)
        time.sleep(10)
        later = rig.started(asked)
        status = reply[4] if len(reply) == 7 else None
        print("  reply after %.2f s, status %s; started at the reply %d of %d, 10 s later %d (%s)" %
              (answered - asked, status, len(at_reply), axes, len(later), "".join(later)), flush=True)
    finally:
        rig.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--port", type=int, default=47631)
    parser.add_argument("--cases", default="slow,deaf,deaf500")
    args = parser.parse_args()
    run = os.path.abspath(args.run_dir)
    cases = {
        "slow": ("six axes, every reply 30-35 ms late", 6, 250, (0.030, 0.035), ()),
        "deaf": ("X, Y, Z, Y does not hear its start, ProtocolTimeOut 250 ms", 3, 250, (0.0, 0.0), (2,)),
        "deaf500": ("X, Y, Z, Y does not hear its start, ProtocolTimeOut 500 ms", 3, 500, (0.0, 0.0), (2,)),
    }
    for name in args.cases.split(","):
        title, axes, timeout_ms, delay, deaf = cases[name]
        print("%s:" % title, flush=True)
        for _ in range(args.runs):
            one_run(run, args.port, axes, timeout_ms, delay, deaf)


if __name__ == "__main__":
    main()
