#!/usr/bin/python3
"""Every program answers --help with its usage on standard output and exit 0, with no display and
no window; a wrong option still gets the usage on standard error and exit 2. The shell's first
words where the desktop has no tray, and kinetra_host's about its configuration and port."""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
from kinetra_rig import free_port  # noqa: E402

RUN = os.environ["ORVEX_RUN_DIR"]
DEADLINE = 60
PROGRAMS = ["Orvex", "kinetra_host", "kth9_sim", "qsd_sim", "frame_peer"]


def without_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return env


def check_help():
    for program in PROGRAMS:
        for option in ("--help", "-h"):
            done = subprocess.run([os.path.join(RUN, program), option], env=without_display(), capture_output=True,
                                  text=True, timeout=DEADLINE)
            assert done.returncode == 0, (program, option, done.returncode, done.stderr)
            assert done.stdout.startswith("usage: %s " % program), (program, done.stdout)
            assert len(done.stdout.splitlines()) > 3, (program, "a usage line and what the program does")
            assert done.stderr == "", (program, done.stderr)
    # kth9_sim's help names every command it takes on standard input.
    text = subprocess.run([os.path.join(RUN, "kth9_sim"), "--help"], capture_output=True, text=True).stdout
    for command in ("state", "silent", "answer", "corrupt N", "truncate N", "vanish", "return", "drop-tcp",
                    "interlock ZONE", "sensor ZONE", "master", "power", "quit"):
        assert command in text, command
    for program in ("kinetra_host", "kth9_sim", "qsd_sim", "frame_peer"):
        done = subprocess.run([os.path.join(RUN, program), "--no-such-option"], env=without_display(),
                              capture_output=True, text=True, timeout=DEADLINE)
        assert done.returncode == 2 and done.stderr.startswith("usage: %s " % program), (program, done)


class Process:
    """A program whose combined output is collected as it comes."""

    def __init__(self, command, cwd, env):
        self.lines = []
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.reader = threading.Thread(target=lambda: self.lines.extend(self.process.stdout), daemon=True)
        self.reader.start()

    def wait_for(self, text):
        end = time.monotonic() + DEADLINE
        while not any(text in line for line in self.lines):
            if self.process.poll() is not None:  # ended: all it said is read soon
                self.reader.join(timeout=5)
                assert any(text in line for line in self.lines), ("never said " + text, self.output())
                return
            assert time.monotonic() < end, ("waiting for " + text, self.output())
            time.sleep(0.05)

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=DEADLINE)
        self.reader.join(timeout=5)
        return code

    def output(self):
        return "".join(self.lines)


def check_shell_without_tray():
    with tempfile.TemporaryDirectory(prefix="orvex-first-words-") as folder:
        for entry in ("KTH9.so", "dll", "DeviceStatus"):
            os.symlink(os.path.join(RUN, entry), os.path.join(folder, entry))
        with open(os.path.join(folder, "Orvex.ini"), "w", newline="") as f:
            f.write("[GlobalSettings]\r\nModulesCount=0\r\n")
        shell = Process([os.path.join(RUN, "Orvex")], folder, dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        shell.wait_for("the Orvex menu is in the small window titled \"Orvex\" instead")
        assert shell.end() == 0, shell.output()
        assert "TZMTrayIcon" not in shell.output(), shell.output()


def check_host_tells_configuration_and_port():
    # Without a configuration file the server would take the default port, which a demo may hold:
    # those cases run without the library, and end after the first words.
    cases = [  # config.ini's Path, the file it names (None: no file), the line expected
        ("none", None, "%(dir)s/config.ini names no configuration file; the manipulator asks for one"),
        ("missing.zcf", None,
         "configuration %(dir)s/missing.zcf (missing) (named in %(dir)s/config.ini), requests on tcp://127.0.0.1:5555"),
        ("m.zcf", "[Manipulator]\r\nAxesCount=0\r\nPortTCP=%(port)d\r\n",
         "configuration %(dir)s/m.zcf (named in %(dir)s/config.ini), requests on tcp://127.0.0.1:%(port)d"),
    ]
    for path, content, expected in cases:
        with tempfile.TemporaryDirectory(prefix="kinetra-first-words-") as folder:
            if content is not None:
                for entry in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
                    os.symlink(os.path.join(RUN, entry), os.path.join(folder, entry))
            port = free_port()
            with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
                f.write("[Manipulator]\r\nPath=%s\r\n" % path)
            if content is not None:
                with open(os.path.join(folder, path), "w", newline="") as f:
                    f.write(content % {"port": port})
            host = Process([os.path.join(RUN, "kinetra_host"), "--dir", folder], "/", dict(os.environ))
            host.wait_for("kinetra_host: " + expected % {"dir": folder, "port": port} + "\n")
            if content is not None:
                host.wait_for("kinetra_host: running")
                assert host.end() == 0, host.output()
            else:
                assert host.process.wait(timeout=DEADLINE) == 1, host.output()  # no library to load


def main():
    check_help()
    check_shell_without_tray()
    check_host_tells_configuration_and_port()
    print("every program answers --help; the shell and kinetra_host say where they look")
    return 0


if __name__ == "__main__":
    sys.exit(main())
