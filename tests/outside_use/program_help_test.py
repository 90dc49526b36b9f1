#!/usr/bin/python3
"""Every program answers --help with its usage on standard output and exit 0, with no display and
no window; a wrong option still gets the usage on standard error and exit 2. The shell's first
words where the desktop has no tray, and kinetra_host's about its configuration and port."""
import os
import signal
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402
from kinetra_rig import free_port  # noqa: E402
from kinetra_client import ask, connect  # noqa: E402
import zmq  # noqa: E402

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


class Process(kinetra_rig.Program):
    """A program whose combined output is collected as it comes, ended as a user ends it."""

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        return self.wait()


def check_shell_without_tray():
    with tempfile.TemporaryDirectory(prefix="orvex-first-words-") as folder:
        for entry in ("KTH9.so", "dll", "DeviceStatus"):
            os.symlink(os.path.join(RUN, entry), os.path.join(folder, entry))
        with open(os.path.join(folder, "Orvex.ini"), "w", newline="") as f:
            f.write("[GlobalSettings]\r\nModulesCount=0\r\n")
        shell = Process([os.path.join(RUN, "Orvex")], folder, dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        shell.wait_for("the Orvex menu is in the small window titled \"Orvex\" instead")
        assert shell.end() == 0, shell.text()
        assert "TZMTrayIcon" not in shell.text(), shell.text()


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
                assert host.end() == 0, host.text()
            else:
                assert host.process.wait(timeout=DEADLINE) == 1, host.text()  # no library to load


def check_host_names_the_port_it_binds_for_a_refused_file():
    """A file the library refuses sets no port: the server binds the default one, and that is the
    endpoint kinetra_host names and a client reaches, not the file's PortTCP. Where another program
    holds the default port, the host names that endpoint as the one it cannot bind."""
    with tempfile.TemporaryDirectory(prefix="kinetra-refused-") as folder:
        for entry in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
            os.symlink(os.path.join(RUN, entry), os.path.join(folder, entry))
        port = free_port()
        with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
            f.write("[Manipulator]\r\nPath=refused.zcf\r\n")
        with open(os.path.join(folder, "refused.zcf"), "w", newline="") as f:
            f.write("[Manipulator]\r\nAxesCount=1\r\nPortTCP=%d\r\n[Axis0]\r\nName=X\r\n"
                    "MotorDeviceAddress=300\r\n" % port)
        host = Process([os.path.join(RUN, "kinetra_host"), "--dir", folder], "/",
                       dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        host.wait_for("requests on tcp://")
        first = next(line for line in host.output if "requests on tcp://" in line)
        assert " is not loaded (" in first, first
        endpoint = first.rstrip("\n").rsplit(" ", 1)[1]
        assert endpoint == "tcp://127.0.0.1:5555", first
        kinetra_rig.wait_until(lambda: host.said("kinetra_host: running") or host.process.poll() is not None,
                               "kinetra_host to start")
        if host.process.poll() is not None:
            assert host.wait() == 1, host.text()
            assert "cannot bind the request port %s (" % endpoint in host.text(), host.text()
            print("the default port is held by another program; kinetra_host named it")
            return
        context = zmq.Context()
        try:
            client = connect(context, int(endpoint.rsplit(":", 1)[1]), 1000 * DEADLINE)
            state, payload = ask(client, 6)
            assert state == 0 and len(payload) == 1, (state, payload)
            client.close()
        finally:
            context.term()
        with socket.socket() as probe:
            assert probe.connect_ex(("127.0.0.1", port)) != 0, "something listens on the file's PortTCP"
        assert host.end() == 0, host.text()


def check_host_refuses_a_library_for_another_interface():
    """kinetra_host refuses a Kinetra.so built for another platform interface version, or one that
    carries none of its own (a library it links carries the right one): exit 1, naming the file
    and the versions, before any of its entry points runs."""
    other_abi = os.path.join(RUN, "..", "tests", "other_abi")
    cases = (("OtherAbiPlugin.so", "(built for platform interface version "),
             ("NoAbiPlugin.so", "(built without a platform interface version, "))
    for plugin, built in cases:
        with tempfile.TemporaryDirectory(prefix="kinetra-interface-") as folder:
            os.symlink(os.path.join(other_abi, plugin), os.path.join(folder, "Kinetra.so"))
            os.symlink(os.path.join(other_abi, "libAbiCarrier.so"), os.path.join(folder, "libAbiCarrier.so"))
            with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
                f.write("[Manipulator]\r\nPath=m.zcf\r\n")
            with open(os.path.join(folder, "m.zcf"), "w", newline="") as f:
                f.write("[Manipulator]\r\nAxesCount=0\r\nPortTCP=%d\r\n" % free_port())
            done = subprocess.run([os.path.join(RUN, "kinetra_host"), "--dir", folder], env=without_display(),
                                  capture_output=True, text=True, timeout=DEADLINE)
            assert done.returncode == 1, (plugin, done)
            assert "kinetra_host: Error loading: ./Kinetra.so " + built in done.stderr, (plugin, done.stderr)
            assert ", this program uses version " in done.stderr, (plugin, done.stderr)


def main():
    check_help()
    check_shell_without_tray()
    check_host_tells_configuration_and_port()
    check_host_names_the_port_it_binds_for_a_refused_file()
    check_host_refuses_a_library_for_another_interface()
    print("every program answers --help; the shell and kinetra_host say where they look")
    return 0


if __name__ == "__main__":
    sys.exit(main())
