#!/usr/bin/python3
"""Times a ZeroMQ stop of kinetra_host beside a QSD controller that has just gone silent, and what
the host does with moves and stops around a silence or a controller reset.

Everything runs as a user runs it: qsd_sim (the QSD simulator program) plays controllers 1 (X) and
2 (R) on its own pseudo-terminal; this script puts a pass-through line between kinetra_host and the
simulator (a pseudo-terminal of its own, linked as the host's COM5) that drops every frame
addressed to controller 2 while it is "silent" (and logs what each controller was sent);
kinetra_host runs in a run directory of its own, and ZeroMQ REQ clients (pyzmq) send the requests.

    /usr/bin/python3 measure_stop.py BUILD_RUN_DIR [--runs N] [--cases stop,owed,reset,cancel]
                                     [--sim QSD_SIM]

Cases (each run N times):
- stop: a stop with R silent for 0.5 s (not yet marked silent) while X moves, a status request of
  another client 0.3 s after the stop; the same while another client's move request waits; two
  stops of two clients at once. Printed: the stop reply time, the status reply time, the time X's
  controller got its stop frame.
- owed: X and R move, R silent, a stop 1 s later; R answers again 8 s after the stop (its stop's
  re-sends long over). Printed: the stop reply time, the first command R was sent once back and
  when its stop went, how far the driver's position of R moved in the 2 s after, the status then,
  and when R's position came to rest.
- reset: R's controller restarts (latching its reset until cleared); a move of R by 90 degrees and,
  50 ms later, another client's information request. Printed: the move's reply time and status, the
  information reply time, when R's controller was sent its start, when R stood at its target.
- cancel: a move that starts nothing (its reply waits 5 s), another client's move of X queued behind
  it, then a stop. Printed: when and with what status the queued move was answered after the stop,
  and whether X's controller was sent a start after the stop.
QSD_SIM (default: the run directory's) is the simulator program; it needs its fault lines on
standard input (silent, answer, reset, latched-reset).
"""
import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qsd_line import Client, Rig, wait  # noqa: E402

X, R = 1, 2


def timed(f):
    t0 = time.monotonic()
    result = f()
    return time.monotonic() - t0, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--port", type=int, default=47611)
    parser.add_argument("--cases", default="stop,owed,reset,cancel")
    parser.add_argument("--sim")
    args = parser.parse_args()
    run = os.path.abspath(args.run_dir)
    chosen = args.cases.split(",")
    rig = Rig(run, ("X", "R"), args.port, rotary=(1,), sim=args.sim, prefix="stop-measure-")
    proxy, sim_says = rig.proxy, rig.sim_says
    results = {}
    try:
        watcher = Client(args.port)
        wait(lambda: watcher.status() == 1, "the host at rest")

        def moving_beside_silent():
            x = watcher.positions()[0]
            watcher.move(-10.0 if x > 0 else 10.0, 0.5)
            wait(lambda: watcher.status() == 0, "X moving")
            proxy.set_silent(R, True)
            time.sleep(0.5)  # R silent 0.5 s before the stop; the driver does not know it yet

        def recover():
            proxy.set_silent(R, False)
            wait(lambda: watcher.status() in (1, 2), "R back", timeout=120)

        def stop_case(move_waiting, two_stops):
            moving_beside_silent()
            mover_thread = None
            if move_waiting:
                mover = Client(args.port, 60000)
                x = watcher.positions()[0]
                mover_thread = threading.Thread(target=lambda: mover.move(x, 1.0))
                mover_thread.start()
                time.sleep(0.3)
            stoppers = [Client(args.port) for _ in range(2 if two_stops else 1)]
            times = [None] * len(stoppers)
            status_time = [None]

            def stop(i):
                times[i] = timed(lambda: stoppers[i].ask(10))[0]

            def status():
                time.sleep(0.3)
                other = Client(args.port)
                status_time[0] = timed(other.status)[0]
                other.close()

            asked = time.monotonic()
            threads = [threading.Thread(target=stop, args=(i,)) for i in range(len(stoppers))]
            threads.append(threading.Thread(target=status))
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            x_stopped = proxy.first(X, (ord("H"), ord("K")), asked)
            if mover_thread:
                mover_thread.join()
            for s in stoppers:
                s.close()
            recover()
            return times, status_time[0], (x_stopped - asked) if x_stopped else None

        def settle():
            """Stops everything, waits until the driver's positions stand still, then asks every axis
            to stay where it is, so that the status reads "at rest" (1) rather than "stopped"."""
            stopper = Client(args.port)
            stopper.ask(10)
            stopper.close()
            last = None
            while True:
                now = watcher.positions()[:2]
                if now == last and watcher.status() in (1, 2):
                    break
                last = now
                time.sleep(0.5)
            watcher.move(last[0], 10, r=last[1])
            wait(lambda: watcher.status() == 1, "the axes at rest")

        def owed_case():
            p = watcher.positions()
            watcher.move(-9.0 if p[0] > 0 else 9.0, 0.5, r=(p[1] + 170) % 360, vr=5)
            wait(lambda: watcher.status() == 0, "X and R moving")
            proxy.set_silent(R, True)
            time.sleep(1.0)
            stopper = Client(args.port)
            stop_reply = timed(lambda: stopper.ask(10))[0]
            stopper.close()
            time.sleep(8.0)
            back = time.monotonic()
            proxy.set_silent(R, False)
            # The driver's position of R, read every 0.1 s: at rest once two readings 0.3 s apart agree
            # (from 0.3 s on: before, the driver may still show the position it last read before the silence).
            readings, rest = [], None
            while time.monotonic() - back < 30 and (rest is None or time.monotonic() - back < 2.5):
                time.sleep(0.1)
                readings.append((time.monotonic() - back, watcher.positions()[1]))
                if rest is None and len(readings) > 3 and readings[-4][0] >= 0.3 and readings[-1][1] == readings[-4][1]:
                    rest = readings[-4][0]
            r_then = next(r for t, r in readings if t >= 0.5)
            r_after, status = readings[-1][1], watcher.status()
            heard = proxy.heard(R, back)
            stop_sent = proxy.first(R, (ord("H"), ord("K")), back)
            settle()
            return (stop_reply, chr(heard[0]) if heard else "-", (stop_sent - back) if stop_sent else None,
                    (r_after - r_then + 180) % 360 - 180, status, rest)

        def reset_case():
            settle()
            p = watcher.positions()
            sim_says("latched-reset %d" % R)
            wait(lambda: watcher.status() == 3, "R reported reset")
            target = (p[1] + 90) % 360
            mover, other = Client(args.port, 60000), Client(args.port, 60000)
            reply = [None, None]
            asked = time.monotonic()

            def move():
                reply[0], reply[1] = timed(lambda: mover.move(p[0], 10, r=target, vr=30))

            t = threading.Thread(target=move)
            t.start()
            time.sleep(0.05)
            info = timed(lambda: other.ask(5))[0]
            t.join()
            arrived = None
            while time.monotonic() - asked < 60:
                if abs(((watcher.positions()[1] - target) + 180) % 360 - 180) < 0.1 and watcher.status() == 1:
                    arrived = time.monotonic() - asked
                    break
                time.sleep(0.1)
            started = proxy.first(R, (ord("G"),), asked)
            where, status = watcher.positions()[1], watcher.status()
            mover.close()
            other.close()
            return (reply[0], reply[1][4], info, (started - asked) if started else None, arrived, target, where,
                    status)

        def cancel_case():
            x = watcher.positions()[0]
            first, queued, stopper = Client(args.port, 60000), Client(args.port, 60000), Client(args.port)
            t = threading.Thread(target=lambda: first.move(x + 0.0011, 10))
            t.start()
            time.sleep(0.3)
            answer = [None, None]

            def queue():
                answer[1] = queued.move(-9.0 if x > 0 else 9.0, 10)
                answer[0] = time.monotonic()

            q = threading.Thread(target=queue)
            q.start()
            time.sleep(0.3)
            stopped = time.monotonic()
            stopper.ask(10)
            q.join()
            t.join()
            time.sleep(1.0)
            x_started = proxy.first(X, (ord("G"),), stopped)
            moved = abs(watcher.positions()[0] - x)
            settle()
            for c in (first, queued, stopper):
                c.close()
            return answer[0] - stopped, answer[1][4], x_started is not None, moved

        def report(name, rows, line):
            results[name] = rows
            print(name)
            for row in rows:
                print("  " + line(*row))
            sys.stdout.flush()

        def opt(v):
            return "%.3f" % v if v is not None else "-"

        if "stop" in chosen:
            cases = [("stop, R silent 0.5 s", False, False), ("stop beside a waiting move", True, False),
                     ("two stops at once", False, True)]
            for name, move_waiting, two in cases:
                report(name, [stop_case(move_waiting, two) for _ in range(args.runs)],
                       lambda stops, status, x_stop: "stop reply %s s, status beside it %.3f s, X's stop frame sent "
                       "after %s s" % ("/".join("%.3f" % s for s in stops), status, opt(x_stop)))
        if "owed" in chosen:
            report("stop owed to R, silent 1 s before it and back 8 s after it",
                   [owed_case() for _ in range(args.runs)],
                   lambda reply, first, sent, moved, status, rest: "stop reply %.3f s; once back R was sent '%s' "
                   "first, its stop after %s s; the driver's R moved %.1f deg in the 2 s after that, status then %d; "
                   "the driver's R at rest after %s s" % (reply, first, opt(sent), moved, status, opt(rest)))
        if "reset" in chosen:
            report("move of R after its controller's reset", [reset_case() for _ in range(args.runs)],
                   lambda took, status, info, started, arrived, target, where, now: "move answered in %.3f s with "
                   "status %d, information in %.3f s; R sent its start after %s s, at its target (%.1f deg) after %s s "
                   "(R then at %.1f deg, status %d)" % (
                       took, status, info, opt(started), target, opt(arrived), where, now))
        if "cancel" in chosen:
            report("move queued behind another, then a stop", [cancel_case() for _ in range(args.runs)],
                   lambda after, status, started, moved: "queued move answered %.3f s after the stop with "
                   "status %d; X sent a start after the stop: %s (X moved %.3f mm)" % (
                       after, status, "yes" if started else "no", moved))
    finally:
        rig.close()


if __name__ == "__main__":
    main()
