#!/usr/bin/python3
"""A stop owed to a silent controller and a configuration loaded meanwhile, by a host of the object
interface written with ctypes (CreateObject and the object's slots called through its vtable), on
the QSD simulator program's line. Between them runs a tap: a pseudo-terminal of its own, linked as
the library's COM5, that passes every frame on and logs it, and drops the frames to a controller
while that controller is to be silent.

Y moves, its controller goes silent, a stop: the stop is owed. A file that gives Y another address,
and one that gives Y its address in another logical group (the line's controllers take only their
own group's frames), are refused with a message naming Y and its controller; the object deleted
(the stop left behind), a new object refuses them again, loads the first file, and when Y's
controller answers, the stop is the first frame it hears and it stands; the controller at the other
address heard nothing."""
import ctypes
import os
import select
import subprocess
import sys
import tempfile
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402

RUN = os.environ["ORVEX_RUN_DIR"]
X, Y, OTHER = 1, 2, 3  # controller addresses
STOPS = (ord("H"), ord("K"))


class LineTap(threading.Thread):
    """The library <-> the simulator, frame by frame towards the simulator."""

    def __init__(self, sim_line, link):
        super().__init__(daemon=True)
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        os.symlink(os.ttyname(self.slave), link)  # the slave stays open: the library may reopen it
        self.sim = os.open(sim_line, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.sim)
        self.lock = threading.Lock()
        self.silent = set()
        self.frames = []  # (time, address, command, passed on)
        self.pending = bytearray()
        self.running = True
        self.start()

    def run(self):
        while self.running:
            ready, _, _ = select.select([self.master, self.sim], [], [], 0.1)
            if self.sim in ready:
                os.write(self.master, os.read(self.sim, 4096))
            if self.master in ready:
                try:
                    self.pending += os.read(self.master, 4096)
                except OSError:
                    continue
                self.forward()

    def forward(self):
        while True:
            start = self.pending.find(0xAA)
            if start < 0:
                self.pending.clear()
                return
            del self.pending[:start]
            if len(self.pending) < 2 or len(self.pending) < self.pending[1] + 8:
                return
            frame = bytes(self.pending[:self.pending[1] + 8])
            del self.pending[:len(frame)]
            with self.lock:
                passed = frame[2] not in self.silent
                self.frames.append((time.monotonic(), frame[2], frame[6], passed))
            if passed:
                os.write(self.sim, frame)

    def set_silent(self, address, silent):
        with self.lock:
            (self.silent.add if silent else self.silent.discard)(address)

    def heard(self, address, since=0.0):
        """The commands the controller was passed since then, in order."""
        with self.lock:
            return [c for t, a, c, passed in self.frames if a == address and passed and t >= since]

    def missed(self, address):
        with self.lock:
            return [c for t, a, c, passed in self.frames if a == address and not passed]

    def close(self):
        self.running = False
        self.join(timeout=5)


class Manipulator:
    """The object interface through its vtable (slot order of kinetra.h's AbstractManipulator)."""

    def __init__(self, lib):
        lib.CreateObject.restype = ctypes.c_void_p
        self.this = lib.CreateObject()
        assert self.this
        self.vtable = ctypes.cast(self.this, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p))).contents

    def _slot(self, index, *types):
        return ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, *types)(self.vtable[index])

    def set_target(self, position, axis):
        return self._slot(2, ctypes.c_double, ctypes.c_int32)(self.this, position, axis)

    def set_velocity(self, velocity, axis):
        return self._slot(3, ctypes.c_double, ctypes.c_int32)(self.this, velocity, axis)

    def run_all(self):
        return self._slot(5, ctypes.c_int32)(self.this, 1)

    def stop_all(self):
        return self._slot(7)(self.this)

    def status_codes(self, count):
        records = ctypes.create_string_buffer(264 * count)
        self._slot(14, ctypes.c_void_p, ctypes.c_int32)(self.this, records, count)
        return [int.from_bytes(records.raw[264 * i:264 * i + 4], "little", signed=True) for i in range(count)]

    def axes_count(self):
        count = ctypes.c_int32(-1)
        self._slot(15, ctypes.c_void_p)(self.this, ctypes.byref(count))
        return count.value

    def positions(self, count):
        positions, targets, velocities = ((ctypes.c_double * count)() for _ in range(3))
        self._slot(11, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32)(
            self.this, positions, targets, velocities, count)
        return list(positions)

    def load(self, path):
        return self._slot(17, ctypes.c_char_p)(self.this, path.encode())

    def delete(self):
        ctypes.CFUNCTYPE(None, ctypes.c_void_p)(self.vtable[1])(self.this)  # the deleting destructor
        self.this = None


def has_thread(name):
    for task in os.listdir("/proc/self/task"):
        try:
            with open("/proc/self/task/%s/comm" % task) as f:
                if f.read().strip() == name:
                    return True
        except OSError:
            pass
    return False


def section(index, name, address, group=1):
    return ["[Axis%d]" % index, "Name=" + name, "MotorDriverType=0", "AxisPortNo=5",
            "MotorDeviceAddress=%d" % address, "MotorLogicalGroup=%d" % group, "ProtocolTimeOut=250", "MotorStepsPerRev=400",
            "Gear=1", "MinVelocity=0.1", "MaxVelocity=10", "Velocity=5", "Acceleration=50", "Deceleration=50",
            "MinPosition=-100", "MaxPosition=100", "EnableControlRange=0", "Calibrated=1"]


def write(path, lines):
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return path


def main():
    scratch = tempfile.TemporaryDirectory(prefix="kinetra-owed-load-")
    folder = scratch.name
    com, simcom = os.path.join(folder, "com"), os.path.join(folder, "sim")
    os.mkdir(com)
    os.mkdir(simcom)
    for name in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
        if os.path.exists(os.path.join(RUN, name)):
            os.symlink(os.path.join(RUN, name), os.path.join(folder, name))
    sim = subprocess.Popen([os.path.join(RUN, "qsd_sim"), "--dir", simcom, "--com", "5"] +
                           sum((["--controller", "%d:1" % a] for a in (X, Y, OTHER)), []),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tap = None
    told = os.path.join(folder, "stderr.txt")
    saved_stderr = os.dup(2)
    try:
        kinetra_rig.wait_until(lambda: os.path.exists(os.path.join(simcom, "COM5")), "the QSD simulator's line")
        tap = LineTap(os.path.join(simcom, "COM5"), os.path.join(com, "COM5"))
        rig = write(os.path.join(folder, "rig.zcf"),
                    ["[Manipulator]", "AxesCount=2", "PortTCP=%d" % kinetra_rig.free_port()] +
                    section(0, "X", X) + section(1, "Y", Y))
        # Files that give no axis Y's controller: Y at another address, Y at its address in group 2.
        others = [write(os.path.join(folder, name + ".zcf"),
                        ["[Manipulator]", "AxesCount=2", "PortTCP=%d" % kinetra_rig.free_port()] +
                        section(0, "X", X) + y)
                  for name, y in (("other", section(1, "Y", OTHER)), ("regrouped", section(1, "Y", Y, 2)))]
        write(os.path.join(folder, "config.ini"), ["[Manipulator]", "Path=" + rig])
        os.chdir(folder)
        os.environ.update(ORVEX_COM_DIR=com, QT_QPA_PLATFORM="offscreen")  # the library's boxes go to stderr
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            os.environ.pop(name, None)
        with open(told, "w"):
            pass
        os.dup2(os.open(told, os.O_WRONLY | os.O_APPEND), 2)
        lib = ctypes.CDLL(os.path.join(folder, "Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)

        def said(text):
            with open(told) as f:
                return text in f.read()

        m = Manipulator(lib)
        assert m.load(rig) == 1
        kinetra_rig.wait_until(lambda: m.status_codes(2) == [0, 0], "X and Y at rest")
        # Y on its way to 80 mm at 1 mm/s; its controller goes silent and hears none of the stop.
        assert m.set_velocity(1.0, 1) == 1 and m.set_target(80.0, 1) == 1
        assert m.run_all() == 1
        kinetra_rig.wait_until(lambda: m.status_codes(2)[1] == 1, "Y moving")
        tap.set_silent(Y, True)
        assert m.stop_all() == 1
        # Once the stop's re-sends are over, the poll sends it, and only it, again and again: owed.
        kinetra_rig.wait_until(lambda: not has_thread("Stop Y"), "the stop's re-sends to end")
        before = len(tap.missed(Y))
        kinetra_rig.wait_until(lambda: len(tap.missed(Y)) >= before + 2 and tap.missed(Y)[-2:] == [ord("H")] * 2,
                               "the stop owed to Y's controller")

        # Each file is refused, and nothing changes.
        for other in others:
            owed = ("The configuration file %s is not loaded: a stop is still owed to the controller of axis Y "
                    "(address 2 in group 1 on COM5), which no axis of this file talks to: load again once that "
                    "controller answers" % other)
            assert m.load(other) == -1, other
            assert said(owed), open(told).read()
            assert m.axes_count() == 2

        # The object deleted, as a host does to load another file: the stop stays owed to Y's controller.
        m.delete()
        m = Manipulator(lib)
        for other in others:
            left = ("The configuration file %s is not loaded: a stop is still owed to the controller of axis Y "
                    "(address 2 in group 1 on COM5) of a configuration closed before, and no axis of this file "
                    "talks to that controller: load one that does, and the stop goes to that controller first "
                    "when it answers" % other)
            assert m.load(other) == -1, other
            assert said(left), open(told).read()
            assert m.axes_count() == 0
        assert m.load(rig) == 1

        # Y's controller answers: the stop is the first frame it hears, and it stands well short of 80 mm.
        back = time.monotonic()
        tap.set_silent(Y, False)
        kinetra_rig.wait_until(lambda: m.status_codes(2) == [0, 0], "X and Y at rest once Y's controller answers")
        heard = tap.heard(Y, back)
        assert heard and heard[0] in STOPS, "Y's controller first heard %r" % bytes(heard[:20])
        assert not tap.heard(OTHER), "the controller at the other address was spoken to"
        stood = m.positions(2)[1]
        assert stood < 40.0, "Y drove on to %.2f mm" % stood
        m.delete()
        os.dup2(saved_stderr, 2)
        print("Y's controller, silent while its stop was owed, first heard %r once it answered and stood at "
              "%.2f mm; files without its controller (another address, another group) refused before and after "
              "the object was deleted" % (chr(heard[0]), stood))
    finally:
        os.dup2(saved_stderr, 2)
        if tap is not None:
            tap.close()
        sim.terminate()
        sim.wait(timeout=kinetra_rig.DEADLINE)
        os.chdir("/")
        scratch.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
