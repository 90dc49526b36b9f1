#!/usr/bin/python3
"""What kinetra_host says and does around controllers that have gone silent on a shared line: the
status while a stop is unconfirmed, a flood of stops, the end of the host, and the remote close.

Everything runs as a user runs it: qsd_sim (the QSD simulator program) plays the controllers on its
own pseudo-terminal and takes "silent N" / "answer N" on its standard input; a pass-through line
between kinetra_host and the simulator (the Proxy of ../qsd_line.py, linked as the host's COM5)
records when each frame went to which controller; kinetra_host runs in a run directory of its own
with linear axes X, Y, Z, W (addresses 1 to 4, all on COM5, ProtocolTimeOut 250 ms); ZeroMQ REQ
clients (pyzmq) send the requests.

    /usr/bin/python3 measure_silent.py BUILD_RUN_DIR [--runs N] [--cases unconfirmed,flood,end,close]

Cases (each run N times):
- unconfirmed: X and Y move, Y's controller goes silent, a stop 1 s later; Y answers again 8 s
  after the stop. Printed: the stop's reply time and the status codes read every 50 ms by another
  client from the stop until Y is back, as runs of one code (code from..to s).
- flood: X, Y and Z, Z silent; 30 stops from three clients within a second, beside a client that
  moves X to and fro and two that read the status every 100 ms. Printed: how long the flood took,
  the stops' reply times (median, slowest), the stop frames Z was sent meanwhile; then a move of X
  asked with Z still silent: its reply time and status, and whether X moved; then the same move
  with a stop 0.2 s after it: the move's reply and whether X moved after the stop.
- end: X, Y, Z, W move, Y, Z and W silent; the host is ended (SIGTERM, SIGINT, SIGHUP, the remote
  close). Printed: the exit status, the time to the exit, when X was sent its first stop frame,
  and the axes the host named as not confirming their stop.
- close: X, Y, Z, W, with Y, Z, W silent and a ProtocolTimeOut of 2 s; the remote close, and
  another client's status request 0.1 s after it. Printed: the close's and the status's reply
  times.
"""
import argparse
import os
import re
import signal
import statistics
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import qsd_line  # noqa: E402
from qsd_line import STOP_COMMANDS, Client, wait  # noqa: E402

NAMES = ("X", "Y", "Z", "W")


class Rig(qsd_line.Rig):
    """qsd_sim with `axes` linear controllers behind the recording proxy, kinetra_host on them, and a
    client that waits for the host at rest."""

    def __init__(self, run, axes, port, timeout_ms=250):
        super().__init__(run, NAMES[:axes], port, timeout_ms, prefix="silent-measure-")
        self.watcher = Client(port)
        wait(lambda: self.watcher.status() == 1, "the host at rest")

    def silence(self, address, on):
        self.sim_says("%s %d" % ("silent" if on else "answer", address))

    def move(self, client, targets, velocity=10.0):
        t = list(targets) + [0.0] * (6 - len(targets))
        v = [velocity] * self.axes + [0.0] * (6 - self.axes)
        return client.ask(8, struct.pack("<12f", *(t + v)))

    def positions(self):
        return list(self.watcher.positions()[:self.axes])


def far(p):
    return -9.0 if p > 0 else 9.0


def runs_of(samples):
    """(code, from, to) for each run of one code in (time, code) samples."""
    out = []
    for t, code in samples:
        if out and out[-1][0] == code:
            out[-1][2] = t
        else:
            out.append([code, t, t])
    return out


def unconfirmed_case(run, port):
    rig = Rig(run, 2, port)
    try:
        p = rig.positions()
        rig.move(rig.watcher, [far(p[0]), far(p[1])], 0.5)
        wait(lambda: rig.watcher.status() == 0, "X and Y moving")
        rig.silence(2, True)
        time.sleep(1.0)
        stopper, reader = Client(port), Client(port)
        asked = time.monotonic()
        replied = [None]

        def stop():
            stopper.ask(10)
            replied[0] = time.monotonic() - asked

        t = threading.Thread(target=stop)
        t.start()
        samples = []
        while time.monotonic() - asked < 9.0:
            samples.append((time.monotonic() - asked, reader.status()))
            time.sleep(0.05)
        t.join()
        rig.silence(2, False)
        back = time.monotonic()
        while time.monotonic() - back < 3.0:
            samples.append((time.monotonic() - asked, reader.status()))
            time.sleep(0.05)
        y_stop = rig.proxy.first(2, STOP_COMMANDS, back)
        return replied[0], runs_of(samples), (y_stop - asked) if y_stop else None
    finally:
        rig.close()


def flood_case(run, port):
    rig = Rig(run, 3, port)
    try:
        rig.silence(3, True)
        wait(lambda: rig.watcher.status() == 4, "Z without communication")
        stop_times, errors = [], [0]
        lock = threading.Lock()
        running = [True]

        def stopper(k):
            c = Client(port, 60000)
            for _ in range(10):
                t0 = time.monotonic()
                try:
                    c.ask(10)
                    with lock:
                        stop_times.append(time.monotonic() - t0)
                except Exception:
                    with lock:
                        errors[0] += 1
                    c.close()
                    c = Client(port, 60000)
                time.sleep(0.1)
            c.close()

        def poller():
            c = Client(port, 60000)
            while running[0]:
                c.status()
                time.sleep(0.1)
            c.close()

        moves = []

        def mover():
            c = Client(port, 60000)
            x = 3.0
            while running[0]:
                p = rig.positions()
                t0 = time.monotonic()
                try:
                    reply = rig.move(c, [x, p[1], p[2]], 10.0)
                    moves.append((time.monotonic() - t0, reply[4]))
                except Exception:
                    moves.append((time.monotonic() - t0, None))
                    c.close()
                    c = Client(port, 60000)
                x = -x
                time.sleep(0.2)
            c.close()

        side = [threading.Thread(target=poller), threading.Thread(target=poller), threading.Thread(target=mover)]
        for t in side:
            t.start()
        time.sleep(0.3)
        began = time.monotonic()
        stoppers = [threading.Thread(target=stopper, args=(k,)) for k in range(3)]
        for t in stoppers:
            t.start()
        for t in stoppers:
            t.join()
        flood = time.monotonic() - began
        running[0] = False
        for t in side:
            t.join()
        z_stops = sum(1 for t, a, c, d in rig.proxy.events if t >= began and a == 3 and c in STOP_COMMANDS)
        wait(lambda: rig.watcher.status() == 4, "Z still without communication")
        time.sleep(1.0)
        # A move of X alone, Z still silent.
        p = rig.positions()
        travelled_from = rig.positions()[0]
        after = time.monotonic()
        mover_client = Client(port, 60000)
        try:
            took, reply = (lambda t0: (time.monotonic() - t0, rig.move(mover_client, [far(p[0]), p[1], p[2]])))(after)
            took = time.monotonic() - after
            status = reply[4]
        except Exception:
            took, status = None, None
        time.sleep(1.0)
        x_started = rig.proxy.first(1, (ord("G"),), after)
        moved = abs(rig.positions()[0] - travelled_from)
        rig.watcher.ask(10)
        time.sleep(1.0)
        # The same with a stop 0.2 s after the move.
        p = rig.positions()
        second = Client(port, 60000)
        result = [None, None]

        def move2():
            t0 = time.monotonic()
            try:
                reply = rig.move(second, [far(p[0]), p[1], p[2]])
                result[0], result[1] = time.monotonic() - t0, reply[4]
            except Exception:
                pass

        asked2 = time.monotonic()
        t = threading.Thread(target=move2)
        t.start()
        time.sleep(0.2)
        rig.watcher.ask(10)
        stopped = time.monotonic()
        t.join()
        time.sleep(1.0)
        started_after_stop = rig.proxy.first(1, (ord("G"),), stopped) is not None
        return (flood, statistics.median(stop_times) if stop_times else None, max(stop_times) if stop_times else None,
                errors[0], z_stops, took, status, x_started is not None, moved, result[0], result[1],
                started_after_stop, moves)
    finally:
        rig.close()


def end_case(run, port, end):
    rig = Rig(run, 4, port)
    try:
        p = rig.positions()
        rig.move(rig.watcher, [far(x) for x in p], 0.5)
        wait(lambda: rig.watcher.status() == 0, "the axes moving")
        for a in (2, 3, 4):
            rig.silence(a, True)
        time.sleep(0.5)
        asked = time.monotonic()
        if end == "close":
            rig.watcher.ask(11)
        else:
            rig.host.send_signal({"sigterm": signal.SIGTERM, "sigint": signal.SIGINT, "sighup": signal.SIGHUP}[end])
        try:
            code = rig.host.wait(60)
        except subprocess.TimeoutExpired:
            code = None
        ended = time.monotonic() - asked
        x_stop = rig.proxy.first(1, STOP_COMMANDS, asked)
        named = re.findall(r"axis (\w+) did not confirm", rig.host_log())
        return code, ended, (x_stop - asked) if x_stop else None, named
    finally:
        rig.close()


def close_case(run, port):
    rig = Rig(run, 4, port, timeout_ms=2000)
    try:
        for a in (2, 3, 4):
            rig.silence(a, True)
        time.sleep(1.0)
        closer, other = Client(port, 120000), Client(port, 120000)
        result = [None]

        def close():
            t0 = time.monotonic()
            closer.ask(11)
            result[0] = time.monotonic() - t0

        t = threading.Thread(target=close)
        t.start()
        time.sleep(0.1)
        t0 = time.monotonic()
        try:
            other.status()
            status_took = time.monotonic() - t0
        except Exception:
            status_took = None
        t.join()
        return result[0], status_took
    finally:
        rig.close()


def opt(v):
    return "%.3f s" % v if v is not None else "-"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run_dir")
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--port", type=int, default=47711)
    parser.add_argument("--cases", default="unconfirmed,flood,end,close")
    parser.add_argument("--ends", default="sigterm,sigint,sighup,close")
    args = parser.parse_args()
    run = os.path.abspath(args.run_dir)
    port = args.port
    chosen = args.cases.split(",")
    if "unconfirmed" in chosen:
        print("unconfirmed: X and Y move, Y silent, a stop 1 s later, Y back 8 s after it")
        for _ in range(args.runs):
            port += 1
            reply, runs, y_stop = unconfirmed_case(run, port)
            print("  stop reply %s; status %s; Y's stop went %s after the stop once it answered" % (
                opt(reply), ", ".join("%d %.1f..%.1f" % (c, a, b) for c, a, b in runs), opt(y_stop)))
            sys.stdout.flush()
    if "flood" in chosen:
        print("flood: X, Y, Z, Z silent, 30 stops from three clients, a mover and two pollers")
        for _ in range(args.runs):
            port += 1
            (flood, median, slowest, errors, z_stops, took, status, started, moved, took2, status2, after_stop,
             moves) = flood_case(run, port)
            print("  the mover's moves during the flood (reply s, status): " +
                  ", ".join("%.2f/%s" % m for m in moves))
            print("  flood %.1f s, stops answered median %s, slowest %s, %d errors, %d stop frames to Z; a move "
                  "afterwards answered after %s with status %s, X started %s (moved %.2f mm); a move with a stop "
                  "0.2 s after it answered after %s with status %s, X started after the stop: %s" % (
                      flood, opt(median), opt(slowest), errors, z_stops, opt(took), status, started, moved,
                      opt(took2), status2, after_stop))
            sys.stdout.flush()
    if "end" in chosen:
        for end in args.ends.split(","):
            print("end by %s: X, Y, Z, W on one line moving, Y, Z, W silent" % end)
            for _ in range(args.runs):
                port += 1
                code, ended, x_stop, named = end_case(run, port, end)
                print("  exit %s after %.2f s; X's first stop after %s; named: %s" % (
                    code, ended, opt(x_stop), ",".join(named) or "none"))
                sys.stdout.flush()
    if "close" in chosen:
        print("close: Y, Z, W silent at ProtocolTimeOut 2 s; another client's status 0.1 s after the close")
        for _ in range(args.runs):
            port += 1
            close_took, status_took = close_case(run, port)
            print("  close answered after %s; status answered after %s" % (opt(close_took), opt(status_took)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
