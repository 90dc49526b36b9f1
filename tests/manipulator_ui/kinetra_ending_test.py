#!/usr/bin/python3
"""Ending an outside host of Kinetra.so on a real X screen (run under with_xvfb, Qt's xcb platform)
while one of the main window's boxes is open, as users and programs end it.

- A table over the boxes and dialogs the main window opens (About; the Help's warning when there is
  no manual; the setup window's Advanced question; its password dialog), each ended by the remote
  close and by SIGTERM, in kinetra_host and in a Python ctypes host that started the library with
  QLN_MA_InitializeServer (with no window, and with a window handle of its own): exit 0 within
  seconds, nobody answering the box.
- File > Exit closes the window: kinetra_host, told by a message of its own, ends with exit 0, and
  its port can be bound again at once; a ctypes host that passed a window handle of its own is not
  told and keeps the library running (its axes, its server) until it ends it.
- The remote close in a ctypes host that also runs the heating driver (KTH9.so) while that driver's
  box is open: the manipulator library ends, the heating driver's box stays on the screen until a
  person answers it.
"""
import ctypes
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import kinetra_rig

# This file also runs as the ctypes host it starts (argument "host"), which talks no ZeroMQ:
# each host start is spared importing it.
if sys.argv[1:2] != ["host"]:
    import zmq
    from kinetra_client import ask, connect

XSCREEN = os.environ["ORVEX_XSCREEN"]
DEADLINE = kinetra_rig.DEADLINE
MAIN_WINDOW = "Manipulator"
END_LIMIT = 10  # seconds from the end request to the exit, with a box open and nobody answering

# The boxes and dialogs, each with the steps that open it as a user does (the menu bar by Alt:
# "File" is the first menu, "Setup" the fourth, "Help" the last; the setup window's places on this
# screen) and the title it shows. The password dialog asks from a handler of the setup window's
# "Modify" box, behind the Advanced mode's own question.
SETUP = [("keys", MAIN_WINDOW, "Alt_L", "Right", "Right", "Right", "Down", "Down", "Return"),
         ("wait", "Manipulator Setup"), ("click", "Manipulator Setup", 415, 29)]
BOXES = [
    ("About", [("keys", MAIN_WINDOW, "Alt_L", "Left", "Down", "Return")], "About"),
    ("Help without a manual", [("keys", MAIN_WINDOW, "Alt_L", "Left", "Down", "Down", "Return")], "Warning"),
    ("the Advanced question", SETUP, "orvex"),
    ("the password dialog", SETUP + [("wait", "orvex"), ("keys", "orvex", "Return"), ("gone", "orvex"),
                                     ("click", "Manipulator Setup", 58, 97), ("click", "Manipulator Setup", 514, 551)],
     "Password Dialog"),
]


def xscreen(*args, timeout=DEADLINE + 30):
    return subprocess.run([XSCREEN] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout)


def wait_window(title, seconds=DEADLINE):
    result = xscreen("wait", title, seconds)
    if result.returncode != 0:
        listed = xscreen("list")
        raise AssertionError("no window titled %r: %s\n%s%s" % (title, result.stderr, listed.stdout, listed.stderr))


def run_step(step):
    verb, window, *rest = step
    if verb == "wait":
        wait_window(window)
    elif verb == "gone":
        assert xscreen("gone", window, DEADLINE).returncode == 0, "%r stays open" % window
    else:
        assert xscreen(verb, window, *rest).returncode == 0, step


def open_box(steps, title):
    """Runs the steps; the input after the last window that showed is given again while the box
    has not come (a window may take its first click before it has laid itself out)."""
    wait_window(MAIN_WINDOW)
    for step in steps:
        run_step(step)
    last_shown = max([i for i, step in enumerate(steps) if step[0] in ("wait", "gone")], default=-1)
    for _ in range(10):
        if xscreen("wait", title, 5).returncode == 0:
            return
        for step in steps[last_shown + 1:]:
            run_step(step)
    raise AssertionError("the box %r did not open: %s" % (title, xscreen("list").stdout))


def close_request(port):
    """The remote close (command 11), from an outside client."""
    context = zmq.Context()
    try:
        s = connect(context, port, 1000 * DEADLINE)
        ask(s, 11)
        s.close()
    finally:
        context.term()


def status(port):
    context = zmq.Context()
    try:
        s = connect(context, port, 2000)
        try:
            return ask(s, 6)[1][0]
        except zmq.Again:
            return -1
        finally:
            s.close()
    finally:
        context.term()


# --- the hosts -------------------------------------------------------------------------------------

def kth9_root():
    """A folder for the heating driver's C interface: its plug-ins and status file linked in."""
    root = tempfile.mkdtemp(prefix="kth9-beside-kinetra-")
    for folder, name in (("dll/objects", "Vorlet.so"), ("dll/objects", "Maskora.so"), ("dll/forms", "Ostrel.so"),
                         ("dll/forms", "Birrel.so"), ("DeviceStatus", "KTH9Status.ini")):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        os.symlink(os.path.join(kinetra_rig.RUN, folder, name), os.path.join(root, folder, name))
    return root


def kth9_box_left_open(root):
    """Starts the heating driver in this process and has it open a box that stays on the screen: its
    settings save fails on a disk with no room (no file may grow past 64 bytes, the signal that
    would end the process ignored), and it says so without waiting for a person."""
    kth = ctypes.CDLL(os.path.join(kinetra_rig.RUN, "KTH9.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    kth.InitKTH.argtypes = [ctypes.c_char_p]
    assert kth.InitKTH(root.encode()) == 0
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (64, limit[1]))
    saved = kth.SaveParametersKTH()
    resource.setrlimit(resource.RLIMIT_FSIZE, limit)
    print("kth9 save", saved, flush=True)
    return kth


def ctypes_host_main(window, kth9_folder=None):
    """A Python program that hosts the library with its server (and a window handle of its own, or
    none) and ends as programs do: on SIGTERM, or once the remote close has closed the manipulator.
    With kth9_folder it runs the heating driver beside it, one of whose boxes is open, and goes on
    after the close until SIGTERM."""
    ended = []
    signal.signal(signal.SIGTERM, lambda *_: ended.append("SIGTERM"))
    lib = ctypes.CDLL(os.path.abspath("Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    lib.QLN_MA_InitializeServer.argtypes = [ctypes.c_void_p]
    assert lib.QLN_MA_InitializeServer(ctypes.c_void_p(window) if window else None) == 0
    kth = kth9_box_left_open(kth9_folder) if kth9_folder else None
    print("running", flush=True)
    # The remote close releases the manipulator: no axes any more (status 3 alone may be a moment's).
    while not ended and lib.LV_GetCountAxisOfManip() >= 0:
        time.sleep(0.05)
    print("ended by", ended[0] if ended else "the remote close", "status", lib.QLN_MA_Status(), flush=True)
    if kth is not None:
        while not ended:
            time.sleep(0.05)
        kth.CloseKTH()
    return 0


class Host(kinetra_rig.HostProcess):
    """kinetra_host, or the ctypes host (with a window handle: "ctypes with a window"), on the rig;
    its output collected."""

    def __init__(self, rig, kind, kth9_folder=None):
        if kind == "kinetra_host":
            command = [os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir]
        else:
            command = [sys.executable, os.path.abspath(__file__), "host"]
            if kind == "ctypes with a window":
                command.append(str(kinetra_rig.FOREIGN_WINDOW))
            if kth9_folder:
                command += ["0", kth9_folder]
        env = dict(rig.env, PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
        super().__init__(command, "the host", cwd=rig.dir, env=env)
        kinetra_rig.wait_until(lambda: status(rig.port) == 1, "the axes at rest")

    def ended(self, limit=END_LIMIT):
        """The exit status, once the host has ended within limit seconds."""
        try:
            return self.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise AssertionError("the host still runs %d s after the end request: %s\n%s"
                                 % (limit, self.text(), xscreen("list").stdout))


def port_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


# --- the cases -------------------------------------------------------------------------------------

def ending_with_a_box_open():
    for kind in ("kinetra_host", "ctypes", "ctypes with a window"):
        for box, steps, title in BOXES:
            for end in ("remote close", "SIGTERM"):
                label = "%s, %s open, %s" % (kind, box, end)
                rig = kinetra_rig.Rig()
                host = None
                try:
                    host = Host(rig, kind)
                    try:
                        open_box(steps, title)
                    except AssertionError:
                        host.kill()
                        print(host.text(), flush=True)
                        raise
                    if end == "SIGTERM":
                        host.process.send_signal(signal.SIGTERM)
                    else:
                        close_request(rig.port)
                    code = host.ended()
                    output = host.text()
                    assert code == 0, "%s: exit %d\n%s" % (label, code, output)
                    assert "malloc" not in output and "AddressSanitizer" not in output, label + "\n" + output
                    print("%s: exit 0" % label, flush=True)
                finally:
                    if host is not None:
                        host.kill()
                    rig.close()


def file_exit_tells_the_host():
    """File > Exit closes the window: kinetra_host, told by a message of its own (not the remote
    close's WM_CLOSE), ends (its port free at once); a ctypes host that passed a window handle of
    its own is not told and goes on with the library (its axes, its server) until it ends itself."""
    for kind in ("kinetra_host", "ctypes with a window"):
        rig = kinetra_rig.Rig()
        host = None
        try:
            host = Host(rig, kind)
            wait_window(MAIN_WINDOW)
            assert xscreen("keys", MAIN_WINDOW, "Alt_L", "Down", "Return").returncode == 0  # File > Exit
            if kind == "kinetra_host":
                code = host.ended()
                assert code == 0, "%s: exit %d\n%s" % (kind, code, host.text())
                assert "closed by File > Exit" in host.text(), host.text()
                assert port_free(rig.port), "the request port is still held after the host ended"
                print("File > Exit: kinetra_host ended, exit 0", flush=True)
                continue
            # Nobody is told (the window was not made for the host's window), so the window is
            # minimised (hidden, no tray icon could bring it back; this screen has no window manager
            # to take it off). For a second after, the host and its library go on (whatever Exit
            # would still do has had its time).
            watched = time.monotonic()
            while time.monotonic() - watched < 1:
                assert host.process.poll() is None, host.text()
                assert status(rig.port) == 1, "the library did not go on after Exit\n" + host.text()
            host.process.send_signal(signal.SIGTERM)
            code = host.ended()
            assert code == 0 and "ended by SIGTERM status 1" in host.text(), host.text()
            print("File > Exit: the library going on in a ctypes host until it ends", flush=True)
        finally:
            if host is not None:
                host.kill()
            rig.close()


def another_modules_box_outlives_the_close():
    """The remote close ends the manipulator library; the heating driver's box, open in the same
    host, is neither answered nor hidden by it, and a person answers it afterwards."""
    rig = kinetra_rig.Rig()
    root = kth9_root()
    host = None
    try:
        host = Host(rig, "ctypes", root)
        assert "kth9 save -2" in host.text(), host.text()
        wait_window("Error")  # the heating driver's: its settings were not saved
        wait_window(MAIN_WINDOW)
        close_request(rig.port)
        host.wait_for("ended by the remote close status 3")
        assert xscreen("gone", MAIN_WINDOW, DEADLINE).returncode == 0, "the manipulator's window stays"
        assert xscreen("wait", "Error", 2).returncode == 0, \
            "the heating driver's box went with the manipulator's end\n" + xscreen("list").stdout
        assert xscreen("keys", "Error", "Return").returncode == 0
        assert xscreen("gone", "Error", DEADLINE).returncode == 0, "the box did not take the person's answer"
        host.process.send_signal(signal.SIGTERM)
        code = host.ended()
        assert code == 0, "exit %d\n%s" % (code, host.text())
        print("the remote close beside the heating driver: its box stayed until answered", flush=True)
    finally:
        if host is not None:
            host.kill()
        rig.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    if sys.argv[1:2] == ["host"]:
        return ctypes_host_main(int(sys.argv[2]) if len(sys.argv) > 2 else 0, sys.argv[3] if len(sys.argv) > 3 else None)
    assert os.environ.get("QT_QPA_PLATFORM") == "xcb", "run it under with_xvfb"
    file_exit_tells_the_host()
    another_modules_box_outlives_the_close()
    ending_with_a_box_open()
    print("hosts ended in order with a box open, nobody answering it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
