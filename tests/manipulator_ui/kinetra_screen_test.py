#!/usr/bin/python3
"""Kinetra.so in outside hosts on a real X screen (run under with_xvfb, Qt's xcb platform).

- A Python ctypes host that installs nothing: the library's message (a config.ini naming a missing
  file) appears as a window on the screen, is answered by a key, and nothing goes to stderr.
- kinetra_host: a ZeroMQ move of an axis that asks before it moves shows the question; a Return
  answers it and the move's reply and a status reply follow; a refused move's errors are answered
  the same way; SIGTERM while a question is open ends the host in order.
- Python ctypes hosts exit cleanly after QLN_MA_Initialize, LV_InitializeManip (with and without
  letting go of the library) and CreateObject with the object deleted: status 0, nothing on stderr.
"""
import ctypes
import os
import signal
import struct
import subprocess
import sys
import threading
import time

import kinetra_rig

# This file also runs as the ctypes host it starts (argument "host"), which talks no ZeroMQ:
# each host start is spared importing it.
if sys.argv[1:2] != ["host"]:
    import zmq
    from kinetra_client import ask, connect

XSCREEN = os.environ["ORVEX_XSCREEN"]
SHOTS = os.environ.get("ORVEX_SCREENSHOTS", "")
EXIT_RUNS = int(os.environ.get("KINETRA_EXIT_RUNS", "4"))  # per way of starting; 20 when measuring
DEADLINE = kinetra_rig.DEADLINE


def xscreen(*args, timeout=DEADLINE + 30):
    return subprocess.run([XSCREEN] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout)


def wait_window(title, seconds=DEADLINE, said=lambda: ""):
    """said: what else to report if the window never comes."""
    result = xscreen("wait", title, seconds)
    assert result.returncode == 0, "no window titled %r: %s\n%s%s" % (title, result.stderr, xscreen("list").stdout, said())


def shot(name, title):
    """A picture of the window for the record; it must show something."""
    if not SHOTS:
        return
    os.makedirs(SHOTS, exist_ok=True)
    result = xscreen("shot", os.path.join(SHOTS, name), title)
    assert result.returncode == 0, result.stderr
    share = float(result.stdout.split()[0].split("=")[1])
    assert share > 0.01, result.stdout


# --- the ctypes host, run as a child process of its own --------------------------------------------

def host_main(way, unload):
    """Loads Kinetra.so from the current directory as a C caller does and starts it one way."""
    lib = ctypes.CDLL(os.path.abspath("Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    if way == "object":
        lib.CreateObject.restype = ctypes.c_void_p
        wrapper = lib.CreateObject()
        assert wrapper
        # The caller owns it and deletes it through its virtual destructor (the deleting one is
        # the vtable's second entry).
        vtable = ctypes.cast(wrapper, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p))).contents
        ctypes.CFUNCTYPE(None, ctypes.c_void_p)(vtable[1])(wrapper)
        print("object deleted", flush=True)
    else:
        result = lib.LV_InitializeManip() if way == "lv" else lib.QLN_MA_Initialize(0)
        print("initialised", result, flush=True)
        if result == 0 and lib.LV_GetCountAxisOfManip() > 0:
            lib.LV_MoveToAxis.argtypes = [ctypes.c_int32, ctypes.c_double]
            assert lib.LV_MoveToAxis(0, 0.5) == 0
            assert lib.QLN_MA_Stop() == 0
    if unload:
        import _ctypes
        _ctypes.dlclose(lib._handle)
    return 0


def start_host(rig, way, unload=False):
    env = dict(rig.env, PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
    return subprocess.Popen([sys.executable, os.path.abspath(__file__), "host", way] + (["unload"] if unload else []),
                            cwd=rig.dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(host):
    try:
        out, err = host.communicate(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        raise AssertionError("the host did not end within %d s:%s" % (DEADLINE, kinetra_rig.threads_of(host.pid)))
    return host.returncode, out, err


# --- the cases -------------------------------------------------------------------------------------

def missing_configuration_is_shown_on_the_screen():
    rig = kinetra_rig.Rig()
    try:
        missing = os.path.join(rig.dir, "gone.zcf")
        with open(os.path.join(rig.dir, "config.ini"), "w", newline="") as f:
            f.write("[Manipulator]\r\nPath=%s\r\n" % missing)
        host = start_host(rig, "qln")
        wait_window("Error")
        shot("kinetra_ctypes_missing_configuration.png", "Error")
        assert host.poll() is None, "the initialisation waits for the message to be answered"
        assert xscreen("keys", "Error", "Return").returncode == 0
        code, out, err = finish(host)
        assert code == 0 and "initialised 0" in out, (code, out, err)
        assert err == "", "the message went to the screen, nothing to stderr: %r" % err
    finally:
        rig.close()


class Server:
    """kinetra_host on the rig, with a REQ socket to its request server."""

    def __init__(self, rig):
        command = [os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir]
        self.host = kinetra_rig.HostProcess(command, "kinetra_host", env=rig.env)
        self.context = zmq.Context()
        self.port = rig.port
        self.socket = connect(self.context, rig.port, 1000 * DEADLINE)

    def status(self):
        return ask(self.socket, 6)[1][0]

    def move_in_background(self, x, velocity):
        """Sends a move of X from a socket of its own (a ZeroMQ socket belongs to one thread); the
        reply lands in the returned dict under "reply"."""
        done = {}
        payload = struct.pack("<12f", x, 0, 0, 0, 0, 0, velocity, 10.0, 0, 0, 0, 0)
        socket = connect(self.context, self.port, 1000 * DEADLINE)

        def run():
            try:
                done["reply"] = ask(socket, 8, payload)
            except zmq.ZMQError:  # no reply in time, or the context ended under the wait
                done["reply"] = None
            finally:
                socket.close()
        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        done["thread"] = thread
        return done

    def close(self):
        self.socket.close()
        self.context.term()
        self.host.kill()


def answer_until_replied(move, title, limit=DEADLINE):
    """Presses Return on each window titled title until the move has its reply."""
    end = time.monotonic() + limit
    while move["thread"].is_alive():
        assert time.monotonic() < end, "no reply to the move: %s" % xscreen("list").stdout
        if xscreen("wait", title, 1).returncode == 0:
            xscreen("keys", title, "Return")
            # Gone before the next look: "keys" waits for a window that is closing as for a new one.
            xscreen("gone", title, 5)
    move["thread"].join()
    # The window may outlast the reply: a move withdrawn at its bound leaves its question open for
    # the person, and a refusal is answered before its box is read. It has appeared (the caller
    # waited for it), so it is closed here, not left in front of the next window looked for.
    while xscreen("wait", title, 0).returncode == 0:
        assert time.monotonic() < end, "the window %r stays: %s" % (title, xscreen("list").stdout)
        xscreen("keys", title, "Return")
        xscreen("gone", title, 5)
    assert move["reply"] is not None, "the move's reply never came"
    return move["reply"]


def move_answered_on_the_screen(server, x, title, picture, refused=False):
    """A ZeroMQ move of X that shows a window titled title: answered by keys, the move's reply (a
    non-zero status when refused, or when X was not started) and a status reply follow within
    seconds."""
    move = server.move_in_background(x, 10.0)
    wait_window(title, said=lambda: "the move's reply: %r\nthe host said:\n%s" % (move.get("reply"), server.host.text()))
    shot(picture, title)
    started = time.monotonic()
    status = answer_until_replied(move, title)[0]
    assert (status != 0) if refused else (status == 0), "move status %d" % status
    assert server.status() in (1, 2)
    assert time.monotonic() - started < 20, "the replies took %.1f s" % (time.monotonic() - started)


def questions_and_refusals_are_answered_on_the_screen():
    rig = kinetra_rig.Rig(axis_keys={0: ["FlagInformMove=1"]})
    server = None
    try:
        server = Server(rig)
        kinetra_rig.wait_until(lambda: server.status() == 1, "the axes at rest")

        # The confirmation: shown, answered with Return (its default, No), then the replies come: X
        # was not started, so the move is not done.
        move_answered_on_the_screen(server, 5.0, "Question", "kinetra_host_move_question.png", refused=True)
        # A refused move (a target far outside the axis's range): its error, answered the same way.
        move_answered_on_the_screen(server, 1e6, "Error", "kinetra_host_move_refused.png", refused=True)

        # SIGTERM while the question is open: the host ends in order.
        server.move_in_background(5.0, 10.0)
        wait_window("Question")
        server.host.process.send_signal(signal.SIGTERM)
        assert server.host.wait() == 0, server.host.text()
        assert "stopped" in server.host.text(), server.host.text()
    finally:
        if server is not None:
            server.close()
        rig.close()


def hosts_exit_cleanly():
    rig = kinetra_rig.Rig()
    try:
        ways = [("qln", False), ("lv", False), ("qln", True), ("object", False)]
        for way, unload in ways:
            for run in range(EXIT_RUNS):
                code, out, err = finish(start_host(rig, way, unload))
                label = "%s%s run %d" % (way, " unloaded" if unload else "", run + 1)
                assert code == 0, "%s ended with %d: %s" % (label, code, err)
                assert "Timers cannot be stopped" not in err, label
                assert err == "", "%s wrote to stderr: %r" % (label, err)
                assert ("object deleted" if way == "object" else "initialised 0") in out, (label, out)
        print("%d hosts of each kind exited with status 0 and wrote nothing to stderr" % EXIT_RUNS)
    finally:
        rig.close()


def main():
    if sys.argv[1:2] == ["host"]:
        return host_main(sys.argv[2], "unload" in sys.argv[3:])
    assert os.environ.get("QT_QPA_PLATFORM") == "xcb", "run it under with_xvfb"
    missing_configuration_is_shown_on_the_screen()
    questions_and_refusals_are_answered_on_the_screen()
    hosts_exit_cleanly()
    print("Kinetra.so showed its messages, kept answering and exited cleanly in outside hosts on X")
    return 0


if __name__ == "__main__":
    sys.exit(main())
