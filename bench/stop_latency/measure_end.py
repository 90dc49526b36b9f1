#!/usr/bin/python3
"""Times the end of kinetra_host while its axes move and some of its controllers have gone silent.

Everything runs as a user runs it: qsd_sim (the QSD simulator program) plays controllers 1 (X) and
2 (R) on its own pseudo-terminal; a pass-through line between kinetra_host and the simulator (the
Proxy of ../qsd_line.py, linked as the host's COM5) drops every frame addressed to a "silent"
controller; kinetra_host runs in a run directory of its own; a pyzmq client moves the axes and, for
the remote close, asks to close.

    /usr/bin/python3 measure_end.py BUILD_RUN_DIR [--runs N] [--ends sigterm,sighup,close]
                                    [--silent 0,1,2] [--gui-held]

Each case: X drives toward 10 mm at 0.5 mm/s and R toward 300 degrees at 10 degrees/s; then the
silent controllers (none, R, or R and X) stop hearing; 0.5 s later the host is ended (SIGTERM,
SIGHUP, or the remote close). Printed per run: how the host ended (exit status or signal), the time
from the end request to the host's exit, and to the first stop frame the host sent each controller
(heard or not). With --gui-held the host's GUI thread is halted (ptrace) from before the end request
until the host has sent every controller its stop, or for 10 s, as a GUI thread busy with a long
task would be.
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qsd_line import STOP_COMMANDS, Client, Rig, wait  # noqa: E402

X, R = 1, 2

PTRACE_DETACH, PTRACE_SEIZE, PTRACE_INTERRUPT = 17, 0x4206, 0x4207
WALL = 0x40000000


class HeldThread:
    """One thread of another process halted by ptrace while the others run on."""

    def __init__(self, tid):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
        self.tid = tid
        if self.libc.ptrace(PTRACE_SEIZE, tid, None, None) != 0:
            raise OSError(ctypes.get_errno(), "ptrace seize of thread %d" % tid)
        self.libc.ptrace(PTRACE_INTERRUPT, tid, None, None)
        os.waitpid(tid, WALL)

    def release(self):
        self.libc.ptrace(PTRACE_DETACH, self.tid, None, None)


def gui_thread(pid):
    """The host's GUI thread: the one that holds the X or offscreen platform's event loop, the thread
    named after the program that is not the main thread and was started first."""
    tasks = sorted(int(t) for t in os.listdir("/proc/%d/task" % pid))
    for tid in tasks:
        if tid == pid:
            continue
        with open("/proc/%d/task/%d/comm" % (pid, tid)) as f:
            if f.read().strip() == "kinetra_host":
                return tid
    raise SystemExit("no GUI thread found in %d" % pid)


def one_run(run, end, silent, gui_held, port):
    rig = Rig(run, ("X", "R"), port, rotary=(1,), prefix="end-measure-")
    host, proxy = rig.host, rig.proxy
    held = None
    try:
        client = Client(port)
        wait(lambda: client.status() == 1, "the host at rest")
        client.move(10.0, 0.5, 300.0)
        wait(lambda: client.status() == 0, "X and R moving")
        silenced = [R, X][:silent]
        for address in silenced:
            proxy.set_silent(address, True)
        time.sleep(0.5)
        if gui_held:
            held = HeldThread(gui_thread(host.pid))
        asked = time.monotonic()
        if end == "close":
            client.ask(11)
        else:
            host.send_signal(signal.SIGTERM if end == "sigterm" else signal.SIGHUP)
        if held is not None:
            deadline = asked + 10
            while time.monotonic() < deadline and any(proxy.first(a, STOP_COMMANDS, asked) is None for a in (X, R)):
                time.sleep(0.01)
            held.release()
            held = None
        try:
            code = host.wait(60)
        except subprocess.TimeoutExpired:
            code = None
        ended = time.monotonic() - asked
        stops = {a: proxy.first(a, STOP_COMMANDS, asked) for a in (X, R)}
        client.close()
        return code, ended, {a: (t - asked if t is not None else None) for a, t in stops.items()}
    finally:
        if held is not None:
            held.release()
        if host.poll() is None:  # its end did not end it: not asked again
            host.kill()
            host.wait()
        rig.close()


def describe(code):
    if code is None:
        return "still running after 60 s"
    return "exit %d" % code if code >= 0 else "killed by %s" % signal.Signals(-code).name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--ends", default="sigterm,sighup,close")
    parser.add_argument("--silent", default="0,1,2")
    parser.add_argument("--gui-held", action="store_true")
    parser.add_argument("--port", type=int, default=47631)
    args = parser.parse_args()
    run = os.path.abspath(args.run_dir)
    port = args.port
    for end in args.ends.split(","):
        for silent in (int(s) for s in args.silent.split(",")):
            print("%s, %d silent%s" % (end, silent, ", GUI thread held" if args.gui_held else ""))
            for _ in range(args.runs):
                port += 1
                code, ended, stops = one_run(run, end, silent, args.gui_held, port)
                print("  %s after %.2f s; first stop frame to X after %s, to R after %s" % (
                    describe(code), ended,
                    *("%.3f s" % stops[a] if stops[a] is not None else "-" for a in (X, R))))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
