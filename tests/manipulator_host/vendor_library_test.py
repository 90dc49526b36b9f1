#!/usr/bin/python3
"""A stepper-controller library from an independent vendor, built from the library's call contract
alone (plain C, none of the suite's headers, no plug-in version of ours), placed beside Kinetra.so
in a run directory of its own and driven through a ctypes host: the Nanotec axis communicates and
moves both ways. The same library in a release that lacks one function is refused with one message
that names the library and the function; the axis then reports no communication, the library is
never called, and the host goes on and ends cleanly."""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402

RUN = os.environ["ORVEX_RUN_DIR"]
VENDOR = os.environ["ORVEX_VENDOR_NANOTEC_DIR"]
STATUS_AT_REST, STATUS_NO_COMMUNICATION = 1, 4

# One axis on the stepper library: 400 steps per millimetre.
CONFIGURATION = [
    "[Manipulator]", "AxesCount=1", "PortTCP=%d",
    "[Axis0]", "Name=N", "MotorDriverType=1", "AxisPortNo=3", "MotorDeviceAddress=1", "MotorLogicalGroup=1",
    "MotorStepsPerRev=400", "Gear=1", "MinVelocity=0.1", "MaxVelocity=40", "Velocity=10", "Acceleration=100",
    "Deceleration=100", "MinPosition=-100", "MaxPosition=100", "EnableControlRange=0", "Calibrated=1",
]


def host_main(kind):
    """The ctypes host, run in the prepared folder: starts the library as a C caller does and says
    what it saw."""
    lib = ctypes.CDLL(os.path.abspath("Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    lib.LV_MoveToAxis.argtypes = [ctypes.c_int32, ctypes.c_double]
    Six = ctypes.c_double * 6
    positions, velocities = Six(), Six()
    assert lib.QLN_MA_Initialize(0) == 0
    assert lib.LV_GetCountAxisOfManip() == 1
    # The library as Kinetra.so loaded it (the same file opens the same library).
    vendor = ctypes.CDLL(os.path.abspath("NANOTEC.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    assert not hasattr(vendor, "orvex_plugin_abi_version"), "the vendor's library carries no version of ours"

    if kind == "whole":
        kinetra_rig.wait_until(lambda: lib.QLN_MA_Status() == STATUS_AT_REST, "the axis to communicate, at rest")
        for target in (5.0, -2.5):
            assert lib.LV_MoveToAxis(0, target) == 0

            def arrived():
                assert lib.LV_ReadPosManip(positions, velocities) == 0
                return abs(positions[0] - target) < 1e-6 and lib.QLN_MA_Status() == STATUS_AT_REST
            kinetra_rig.wait_until(arrived, "the move to %.1f" % target)
            print("arrived at %.4f" % positions[0], flush=True)
        print("starts %d" % vendor.VendorNanotec_Starts(), flush=True)
    else:
        assert lib.QLN_MA_Status() == STATUS_NO_COMMUNICATION
        assert lib.QLN_MA_Stop() == 0
        assert lib.QLN_MA_Status() == STATUS_NO_COMMUNICATION
        print("calls %d" % vendor.VendorNanotec_Calls(), flush=True)
    print("done", flush=True)
    return 0


def run_host(kind):
    """The host in a fresh folder holding Kinetra.so and the vendor's NANOTEC.so of that kind;
    the folder, the host's exit status, its output and the message boxes it showed."""
    folder = tempfile.mkdtemp(prefix="kinetra-vendor-")
    for name in ("Kinetra.so", "lib"):
        os.symlink(os.path.join(RUN, name), os.path.join(folder, name))
    os.symlink(os.path.join(VENDOR, kind, "NANOTEC.so"), os.path.join(folder, "NANOTEC.so"))
    with open(os.path.join(folder, "machine.zcf"), "w", newline="") as f:
        f.write("\r\n".join(CONFIGURATION).replace("%d", str(kinetra_rig.free_port())) + "\r\n")
    with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
        f.write("[Manipulator]\r\nPath=%s\r\n" % os.path.join(folder, "machine.zcf"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")  # the library's boxes go to stderr
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    try:
        result = subprocess.run([sys.executable, os.path.abspath(__file__), "host", kind], cwd=folder, env=env,
                                capture_output=True, text=True, timeout=4 * kinetra_rig.DEADLINE)
    finally:
        shutil.rmtree(folder)
    boxes = [line for line in result.stderr.splitlines() if line.startswith("[MessageBox]")]
    return folder, result, boxes


def check_whole_library():
    folder, result, boxes = run_host("whole")
    told = result.stdout + result.stderr[-3000:]
    assert result.returncode == 0, told
    assert boxes == [], boxes
    assert "arrived at 5.0000" in result.stdout and "arrived at -2.5000" in result.stdout, told
    starts = int(result.stdout.split("starts ")[1].split()[0])
    assert starts >= 2, "the moves went through the vendor's library: %s" % told
    print("the vendor's library moved its axis to 5.0 and -2.5 mm (%d starts)" % starts)


def check_library_lacking_a_function():
    folder, result, boxes = run_host("lacking")
    told = result.stdout + result.stderr[-3000:]
    assert result.returncode == 0, told
    expected = "[MessageBox] Error: Error loading: %s (it lacks the function _ReadLockedLS)" % os.path.join(
        folder, "NANOTEC.so")
    assert boxes == [expected], (boxes, expected)
    assert "calls 0" in result.stdout, "a refused library is never called: " + told
    assert "done" in result.stdout, told
    print("a library lacking _ReadLockedLS was refused by name; its axis reports no communication")


def main():
    if sys.argv[1:2] == ["host"]:
        return host_main(sys.argv[2])
    check_whole_library()
    check_library_lacking_a_function()
    return 0


if __name__ == "__main__":
    sys.exit(main())
