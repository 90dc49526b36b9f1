"""A run directory for Kinetra.so on simulated QSD controllers, shared by the end-to-end tests.

The directory links the built library, its stand-in controller libraries and the shared libraries
beside them (found relative to each library), holds config.ini and
a configuration file of two axes (X linear, R rotary) on the QSD simulator, whose line is linked
as COM5 in its com folder.
"""
import os
import random
import socket
import subprocess
import tempfile
import threading
import time

RUN = os.environ["ORVEX_RUN_DIR"]
DEADLINE = 60  # seconds any single wait may take
# A window handle as a foreign program gives one to QLN_MA_InitializeServer: no window of the
# library's own.
FOREIGN_WINDOW = 0x7E5A0001


def free_port():
    """A loopback port free now, drawn below the ephemeral range: a port bind(0) hands out can be
    taken a moment later as the local end of another test's outgoing connection."""
    low = 32768
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    for _ in range(200):
        port = random.randint(10000, max(low - 1, 10001))
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise AssertionError("no free loopback port")


def wait_until(condition, what, timeout=DEADLINE, said=lambda: ""):
    """said: what else to report if the wait runs out."""
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what + said())
        time.sleep(0.02)


def threads_of(pid):
    """A process's threads, each with its name and where the kernel has it wait: for a program
    that does not come to an end, which of its threads waits, and on what."""
    lines = []
    try:
        tasks = sorted(os.listdir("/proc/%d/task" % pid), key=int)
    except OSError:
        return "\n(process %d is gone)" % pid
    for task in tasks:
        def read(name):
            try:
                with open("/proc/%d/task/%s/%s" % (pid, task, name)) as f:
                    return f.read().strip()
            except OSError:
                return "?"
        lines.append("  %s %s: %s" % (task, read("comm"), read("wchan")))
    return "\nthreads of %d:\n%s" % (pid, "\n".join(lines))


# Replies are given five seconds, not the documented 250 ms: the simulator's answers may wait behind a
# loaded machine for half a second. The documented time-outs are tested against a silent controller
# on the QSD line (manipulator_qsd_command_set_test).
def axis_section(index, name, rotary):
    lines = [
        "[Axis%d]" % index, "Name=" + name, "MotorDeviceAddress=%d" % (index + 1), "MotorLogicalGroup=1",
        "AxisPortNo=5", "ProtocolTimeOut=5000", "MotorStepsPerRev=400", "Gear=1", "MinVelocity=0.1",
        "MaxVelocity=40", "Velocity=10", "Acceleration=100", "Deceleration=100", "EnableControlRange=0",
        "Calibrated=1",
    ]
    lines += ["MinPosition=0", "MaxPosition=360", "ShorterRoad=1"] if rotary else ["MinPosition=-100", "MaxPosition=100"]
    return lines


def with_keys(section, keys):
    """The section's lines with each "Key=value" of keys replacing the key's line, or appended."""
    names = {k.split("=", 1)[0] for k in keys}
    return [line for line in section if line.split("=", 1)[0] not in names] + list(keys)


class Rig:
    def __init__(self, port=None, axis_keys=None):
        """axis_keys: "Key=value" lines per axis index that replace or add keys, e.g. {0: ["FlagInformMove=1"]}."""
        self._tmp = tempfile.TemporaryDirectory(prefix="kinetra-e2e-")
        self.dir = self._tmp.name
        self.com = os.path.join(self.dir, "com")
        os.mkdir(self.com)
        for name in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
            if os.path.exists(os.path.join(RUN, name)):
                os.symlink(os.path.join(RUN, name), os.path.join(self.dir, name))
        self.port = port or free_port()
        self.sim = subprocess.Popen(
            [os.path.join(RUN, "qsd_sim"), "--dir", self.com, "--com", "5", "--controller", "1:1", "--controller", "2:1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(os.path.join(self.com, "COM5")), "the QSD simulator's line")
        lines = ["[Manipulator]", "AxesCount=2", "IsRotatoric1=1", "PortTCP=%d" % self.port]
        lines += with_keys(axis_section(0, "X", False), (axis_keys or {}).get(0, []))
        lines += with_keys(axis_section(1, "R", True), (axis_keys or {}).get(1, []))
        self.config = os.path.join(self.dir, "rig.zcf")
        with open(self.config, "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        with open(os.path.join(self.dir, "config.ini"), "w", newline="") as f:
            f.write("[Manipulator]\r\nPath=%s\r\n" % self.config)
        self.env = dict(os.environ, ORVEX_COM_DIR=self.com)

    def close(self):
        self.sim.terminate()
        try:
            self.sim.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.sim.kill()
        self._tmp.cleanup()


class Program:
    """A program whose combined output is collected as it comes."""

    def __init__(self, command, cwd=None, env=None):
        self.output = []
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.reader = threading.Thread(target=lambda: self.output.extend(self.process.stdout), daemon=True)
        self.reader.start()

    def text(self):
        return "".join(self.output)

    def said(self, text):
        return any(text in line for line in self.output)

    def wait_for(self, text):
        """Waits until the program has said text, and fails when it ended without saying it."""
        wait_until(lambda: self.said(text) or self.process.poll() is not None, "the words " + repr(text))
        if not self.said(text):
            self.reader.join(timeout=5)  # ended: all it said is read soon
        assert self.said(text), ("never said " + text, self.text())

    def wait(self, timeout=DEADLINE):
        """The exit status, once the program has ended and its output is read."""
        code = self.process.wait(timeout=timeout)
        self.reader.join(timeout=5)
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class HostProcess(Program):
    """A program that hosts the library (kinetra_host or a ctypes host), started once it prints that
    it runs."""

    def __init__(self, command, what, cwd=None, env=None):
        super().__init__(command, cwd, env)
        wait_until(lambda: self.said("running") or self.process.poll() is not None, what + " to start",
                   said=lambda: "\n" + self.text() + threads_of(self.process.pid))
        assert self.process.poll() is None, self.text()
