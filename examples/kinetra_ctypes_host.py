#!/usr/bin/python3
"""Hosts the manipulator driver in this Python process through ctypes, as a C or LabVIEW program
would: loads Kinetra.so, starts the manipulator that config.ini names, moves axes one at a time
with LV_MoveToAxis and reads the positions back.

    examples/kinetra_ctypes_host.py [--dir RUN_DIRECTORY] [AXIS=TARGET ...]

RUN_DIRECTORY (default: build/run beside this folder) holds Kinetra.so and config.ini. While
scripts/demo runs, its own host, kinetra_host, holds the controllers' serial line: end it first
with examples/kinetra_zmq_client.py --close. The functions: include/kinetra.h and
docs/remote-interfaces.md.
"""
import argparse
import ctypes
import os
import sys
import time

Six = ctypes.c_double * 6
STATES = {0: "moving", 1: "at rest", 2: "stopped", 3: "no manipulator, or an axis in error", 4: "no communication"}


class AxisRecord(ctypes.Structure):  # QLNAxisRecord of include/kinetra.h
    _pack_ = 1
    _fields_ = [("name", ctypes.c_char * 32), ("unit", ctypes.c_char * 32), ("rotary", ctypes.c_uint8),
                ("present", ctypes.c_uint8), ("minPosition", ctypes.c_double), ("maxPosition", ctypes.c_double)]


class ManipulatorInfo(ctypes.Structure):  # QLNManipulatorInfo
    _pack_ = 1
    _fields_ = [("axisCount", ctypes.c_int32), ("axes", AxisRecord * 6), ("present", ctypes.c_uint8)]


def load(run_directory):
    os.chdir(run_directory)  # config.ini and the relative paths in it are read from here
    # By its real place: the libraries it needs are found relative to it (a demo folder links it).
    library = os.path.realpath(os.path.join(run_directory, "Kinetra.so"))
    lib = ctypes.CDLL(library, mode=os.RTLD_NOW | os.RTLD_LOCAL)
    lib.QLN_MA_Initialize.argtypes = [ctypes.c_int32]
    lib.QLN_MA_GetLibInfo.restype = ctypes.c_char_p
    lib.QLN_MA_GetManipulatorInfo.argtypes = [ctypes.POINTER(ManipulatorInfo)]
    lib.LV_MoveToAxis.argtypes = [ctypes.c_int32, ctypes.c_double]
    lib.LV_ReadPosManip.argtypes = [Six, Six]
    return lib


def wait_while(lib, states, seconds):
    """Polls the status code while it is one of states; returns the last one."""
    deadline = time.monotonic() + seconds
    while lib.QLN_MA_Status() in states and time.monotonic() < deadline:
        time.sleep(0.05)
    return lib.QLN_MA_Status()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", default=os.path.join(here, "..", "build", "run"), help="the run directory")
    parser.add_argument("targets", nargs="*", metavar="AXIS=TARGET")
    args = parser.parse_args()
    run_directory = os.path.abspath(args.dir)
    if not os.path.isfile(os.path.join(run_directory, "Kinetra.so")):
        parser.error("no Kinetra.so in %s (build first: scripts/demo or scripts/test)" % run_directory)

    lib = load(run_directory)
    if lib.QLN_MA_Initialize(0) != 0:
        sys.exit("the manipulator could not be started")
    info = ManipulatorInfo()
    lib.QLN_MA_GetManipulatorInfo(ctypes.byref(info))
    axes = [info.axes[i] for i in range(min(info.axisCount, 6))]
    names = [axis.name.decode() for axis in axes]
    print(lib.QLN_MA_GetLibInfo().decode(), "with the axes", ", ".join(names) or "(none)")
    # Started without a configuration the status reads 1 as at rest: no axes tells it.
    if info.axisCount == 0:
        sys.exit("no configuration loaded: see config.ini in %s and the messages above" % run_directory)
    # At start the axes read their controllers: 3 or 4 until they answer.
    state = wait_while(lib, (0, 3, 4), 30)
    if state not in (1, 2):
        sys.exit("the manipulator is not ready: %s" % STATES.get(state, state))

    for item in args.targets:
        name, _, value = item.partition("=")
        if name not in names:
            sys.exit("no axis %r; the axes are %s" % (name, ", ".join(names)))
        try:
            target = float(value)
        except ValueError:
            sys.exit("%s: the target is not a number" % item)
        # One axis at a time: an LV_ move sends every other axis to where it is at that moment.
        result = lib.LV_MoveToAxis(names.index(name), target)
        if result != 0:
            sys.exit("%s: refused (%d); the library's message says why" % (item, result))
        wait_while(lib, (0,), 600)

    positions, velocities = Six(), Six()
    lib.LV_ReadPosManip(positions, velocities)
    for i, axis in enumerate(axes):
        unit = axis.unit.decode()
        print("%-8s %10.3f %-3s (velocity %.3f %s/s, range %g to %g)" %
              (names[i], positions[i], unit, velocities[i], unit, axis.minPosition, axis.maxPosition))
    print("state:", STATES.get(lib.QLN_MA_Status(), "unknown"))
    lib.QLN_MA_Stop()  # nothing moves on after the host; the library lets go of the rest at exit
    return 0


if __name__ == "__main__":
    sys.exit(main())
