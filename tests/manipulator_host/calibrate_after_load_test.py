#!/usr/bin/python3
"""A calibration asked for the moment LoadConfiguration returns, by a host of the object interface
in a process of its own on the QSD simulator's line: the run waits for the axis's settings to reach
its controller, then finds the switch and takes its zero, every time, on a fresh object and on a
load into the same object again."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402

RUN = os.environ["ORVEX_RUN_DIR"]
CLIENT = os.environ["ORVEX_CALIBRATE_AFTER_LOAD_CLIENT"]
RUNS = 20

# 100 steps per millimetre, the switch 1 mm behind the controller's start; the zero 0.5 mm off it.
AXIS = [
    "[Manipulator]", "AxesCount=1", "PortTCP=%d",
    "[Axis0]", "Name=X", "MotorDriverType=0", "AxisPortNo=5", "MotorDeviceAddress=1", "MotorLogicalGroup=1",
    "ProtocolTimeOut=5000", "Gear=1", "MotorStepsPerRev=100", "MinVelocity=0.1", "MaxVelocity=20",
    "Velocity=10", "Acceleration=100", "Deceleration=100", "MinPosition=-100", "MaxPosition=100",
    "EnableControlRange=0", "LSEnabled=1", "BLSDistance=0", "CalibrationVelocity=10", "VelocityCalibDrive=2",
    "BLSCalibration=1", "DistanceFromRefPoint=0.5", "VisualAutoCalibration=1", "Calibrated=0",
]


def headless_env(com):
    env = dict(os.environ, ORVEX_COM_DIR=com, QT_QPA_PLATFORM="offscreen")  # boxes go to stderr
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def main():
    with tempfile.TemporaryDirectory(prefix="kinetra-calib-") as folder:
        com = os.path.join(folder, "com")
        os.mkdir(com)
        for name in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
            if os.path.exists(os.path.join(RUN, name)):
                os.symlink(os.path.join(RUN, name), os.path.join(folder, name))
        sim = subprocess.Popen([os.path.join(RUN, "qsd_sim"), "--dir", com, "--com", "5",
                                "--controller", "1:1:-100:10000"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            kinetra_rig.wait_until(lambda: os.path.exists(os.path.join(com, "COM5")), "the QSD simulator's line")
            template = os.path.join(folder, "template.zcf")
            with open(template, "w", newline="") as f:
                f.write("\r\n".join(AXIS).replace("%d", str(kinetra_rig.free_port())) + "\r\n")
            path = os.path.join(folder, "machine.zcf")
            with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
                f.write("[Manipulator]\r\nPath=%s\r\n" % path)
            result = subprocess.run([CLIENT, os.path.join(folder, "Kinetra.so"), template, path, str(RUNS)],
                                    cwd=folder, env=headless_env(com), capture_output=True, text=True,
                                    timeout=540)
        finally:
            sim.terminate()
            sim.wait(timeout=kinetra_rig.DEADLINE)
        lines = [line for line in result.stdout.splitlines() if re.match(r"(fresh|reload) \d+ ", line)]
        # A load of the file the object holds already says so (and goes on); the axis it adds beside
        # the one held reads section Axis1, which the file lacks, and takes the defaults: a gear of 0,
        # which the load tells too. Nothing else is told.
        reloaded = "[MessageBox] Error: Manipulator application with file configuration %s is already running" % path
        added = "[MessageBox] Error: Axis None: key Gear is missing: the axis cannot move"
        boxes = [line for line in result.stderr.splitlines()
                 if line.startswith("[MessageBox]") and not line.startswith(reloaded) and not line.startswith(added)]
        # Each load starts uncalibrated (the template), so each line is a calibration that ran.
        failed = [line for line in lines if " before 0 calibrated 1 asked 1 position 0.0000 " not in line]
        assert not failed, "\n".join(failed + boxes)
        assert len(lines) == 2 * RUNS, result.stdout + result.stderr[-3000:]
        assert not boxes, boxes
        assert result.returncode == 0, result.stderr[-3000:]
        seconds = [float(re.search(r" after ([\d.]+) ", line).group(1)) for line in lines]
        print("%d calibrations asked at once after a load, all calibrated at the zero; from the request to "
              "calibrated at rest %.2f s to %.2f s" % (len(lines), min(seconds), max(seconds)))


if __name__ == "__main__":
    main()
