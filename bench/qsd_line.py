"""kinetra_host on the QSD simulator's serial line, set up as a user runs them, for the measurement
scripts of this folder.

qsd_sim (the QSD simulator program) plays the controllers on its own pseudo-terminal; a pass-through
line (Proxy: a pseudo-terminal of its own, linked as the host's COM5) forwards the frames between
kinetra_host and the simulator, records when each went to which controller, and can drop or hold
some back; kinetra_host runs in a temporary run directory of its own (the libraries, a .zcf and the
config.ini naming it); Client sends ZeroMQ requests (pyzmq).
"""
import os
import select
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import tty

import zmq

PORT_LINE = 5
STOP_COMMANDS = (ord("H"), ord("K"))
START = ord("G")


class Proxy(threading.Thread):
    """host <-> simulator, frame-aware towards the simulator: drops frames to the silent address."""

    def __init__(self, sim_path, link_path):
        super().__init__(daemon=True)
        self.master, slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(slave)
        self.slave_name = os.ttyname(slave)
        os.symlink(self.slave_name, link_path)
        self.keep_slave = slave  # keeps the pty alive while the host reopens it
        self.sim = os.open(sim_path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.sim)
        self.silent = set()
        self.pending = bytearray()
        self.events = []  # (time, address, command, dropped)
        self.lock = threading.Lock()
        self.running = True

    def drops(self, address, command):
        """Whether a frame is kept from the controller (called under the lock)."""
        return address in self.silent

    def hold_reply(self):
        """Called before each of the simulator's replies is passed on to the host."""

    def run(self):
        while self.running:
            r, _, _ = select.select([self.master, self.sim], [], [], 0.1)
            if self.sim in r:
                data = os.read(self.sim, 4096)
                self.hold_reply()
                os.write(self.master, data)
            if self.master in r:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    continue
                self.pending += data
                self.forward()

    def forward(self):
        while True:
            start = self.pending.find(0xAA)
            if start < 0:
                self.pending.clear()
                return
            del self.pending[:start]
            if len(self.pending) < 2:
                return
            length = self.pending[1] + 8
            if len(self.pending) < length:
                return
            frame = bytes(self.pending[:length])
            del self.pending[:length]
            address, command = frame[2], frame[6]
            now = time.monotonic()
            with self.lock:
                drop = self.drops(address, command)
                self.events.append((now, address, command, drop))
            if not drop:
                os.write(self.sim, frame)

    def set_silent(self, address, on):
        with self.lock:
            (self.silent.add if on else self.silent.discard)(address)

    def first(self, address, commands, after):
        """When a frame of one of the commands first reached the controller after a time."""
        with self.lock:
            for t, a, c, dropped in self.events:
                if t >= after and a == address and c in commands and not dropped:
                    return t
        return None

    def heard(self, address, after):
        """The commands that reached the controller after a time, in order."""
        with self.lock:
            return [c for t, a, c, dropped in self.events if t >= after and a == address and not dropped]


class Client:
    def __init__(self, port, timeout_ms=30000):
        self.socket = zmq.Context.instance().socket(zmq.REQ)
        self.socket.setsockopt(zmq.LINGER, 0)
        self.socket.setsockopt(zmq.RCVTIMEO, timeout_ms)
        self.socket.connect("tcp://127.0.0.1:%d" % port)

    def ask(self, command, data=b""):
        body = bytes([command, len(data) >> 8, len(data) & 0xFF]) + data
        self.socket.send(b"\xAA" + body + bytes([sum(body) & 0xFF]))
        return self.socket.recv()

    def status(self):
        reply = self.ask(6)
        return reply[5] if len(reply) == 8 else -1

    def positions(self):
        return struct.unpack("<12f", self.ask(9)[5:53])

    def move(self, x, vx, r=None, vr=10):
        """Moves the first axis (X) and, if given, the second (R); the others stay."""
        p = self.positions()
        targets = [x, p[1] if r is None else r, 0, 0, 0, 0]
        velocities = [vx, vr, 0, 0, 0, 0]
        return self.ask(8, struct.pack("<12f", *(targets + velocities)))

    def close(self):
        self.socket.close()


def write_run_dir(run, rundir, port, names, timeout_ms=250, rotary=()):
    """The run folder of a kinetra_host on the simulator's line: the libraries, one axis per name at
    addresses 1, 2, ... (linear over -10..10 mm, or, for the indices in `rotary`, 0..360 degrees
    geared 36:1), config.ini."""
    for name in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
        os.symlink(os.path.join(run, name), os.path.join(rundir, name))
    zcf = ["[Manipulator]", "AxesCount=%d" % len(names)]
    zcf += ["IsRotatoric%d=1" % i for i in sorted(rotary)]
    zcf += ["PortTCP=%d" % port]
    for i, name in enumerate(names):
        zcf += ["[Axis%d]" % i, "Name=" + name, "MotorDeviceAddress=%d" % (i + 1), "MotorLogicalGroup=1",
                "AxisPortNo=%d" % PORT_LINE, "ProtocolTimeOut=%d" % timeout_ms, "MotorStepsPerRev=400",
                "MinVelocity=0.1", "MaxVelocity=40", "Velocity=10", "Acceleration=100", "Deceleration=100",
                "EnableControlRange=0", "Calibrated=1"]
        zcf += ["Gear=36", "MinPosition=0", "MaxPosition=360", "ShorterRoad=1"] if i in rotary else \
               ["Gear=1", "MinPosition=-10", "MaxPosition=10"]
    with open(os.path.join(rundir, "remote.zcf"), "w") as f:
        f.write("\r\n".join(zcf) + "\r\n")
    with open(os.path.join(rundir, "config.ini"), "w") as f:
        f.write("[Manipulator]\r\nPath=%s\r\n" % os.path.join(rundir, "remote.zcf"))


class Rig:
    """qsd_sim with a controller per axis (group 1) behind the proxy, and kinetra_host on them, in a
    temporary folder of their own. `proxy` makes the proxy from the simulator's line and the link;
    `sim` is the simulator program (default: the run directory's)."""

    def __init__(self, run, names, port, timeout_ms=250, rotary=(), proxy=Proxy, sim=None,
                 prefix="qsd-measure-"):
        self.work = tempfile.mkdtemp(prefix=prefix)
        simdir, self.rundir = os.path.join(self.work, "sim"), os.path.join(self.work, "run")
        os.makedirs(simdir)
        os.makedirs(os.path.join(self.rundir, "com"))
        controllers = []
        for a in range(1, len(names) + 1):
            controllers += ["--controller", "%d:1" % a]
        self.sim = subprocess.Popen([sim or os.path.join(run, "qsd_sim"), "--dir", simdir, "--com", str(PORT_LINE)] +
                                    controllers, stdout=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
        self.sim.stdout.readline()  # "qsd_sim: LINK -> PTY" once ready
        self.proxy = proxy(os.path.join(simdir, "COM%d" % PORT_LINE),
                           os.path.join(self.rundir, "com", "COM%d" % PORT_LINE))
        self.proxy.start()
        write_run_dir(run, self.rundir, port, names, timeout_ms, rotary)
        env = dict(os.environ, ORVEX_COM_DIR=os.path.join(self.rundir, "com"), QT_QPA_PLATFORM="offscreen")
        self.log_path = os.path.join(self.work, "host.log")
        self.log = open(self.log_path, "w")
        self.host = subprocess.Popen([os.path.join(run, "kinetra_host"), "--dir", self.rundir], env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.port = port
        self.axes = len(names)

    def sim_says(self, line):
        """One fault line to the simulator (silent N, answer N, reset N, latched-reset N)."""
        self.sim.stdin.write(line + "\n")
        self.sim.stdin.flush()
        if "done:" not in self.sim.stdout.readline():
            raise SystemExit("qsd_sim did not take '%s' (it needs its fault lines)" % line)

    def host_log(self):
        with open(self.log_path) as f:
            return f.read()

    def close(self):
        if self.host.poll() is None:
            self.host.terminate()
            try:
                self.host.wait(60)
            except subprocess.TimeoutExpired:
                self.host.kill()
                self.host.wait()
        self.log.close()
        self.proxy.running = False
        self.sim.terminate()
        self.sim.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def wait(condition, what, timeout=60):
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            raise SystemExit("timed out waiting for " + what)
        time.sleep(0.02)
