#!/usr/bin/python3
"""Kinetra.so as a plain C caller uses it, through ctypes: initialise, the information record,
moves of all axes and of one, the read-back, stop, moves refused beyond an axis's range, the setup window and the GUI lock, the functions
kept for old callers, and the library let go of, with the process ending cleanly."""
import ctypes
import os
import struct
import sys

import kinetra_rig


def main():
    rig = kinetra_rig.Rig()
    try:
        os.environ["ORVEX_COM_DIR"] = rig.com
        os.chdir(rig.dir)  # config.ini is read from the current directory
        lib = ctypes.CDLL(os.path.join(rig.dir, "Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
        lib.QLN_MA_GetLibInfo.restype = ctypes.c_char_p
        lib.LV_MoveToAxis.argtypes = [ctypes.c_int32, ctypes.c_double]
        Six = ctypes.c_double * 6

        assert lib.QLN_MA_Status() == 3, "no manipulator before the initialisation"
        assert lib.QLN_MA_Initialize(0) == 0
        assert lib.QLN_MA_Initialize(0) == -1, "a second initialisation is refused"
        assert lib.LV_InitializeManip() == 0
        assert lib.QLN_MA_GetLibInfo() == b"Manipulator 5.1.27"
        assert lib.LV_GetCountAxisOfManip() == 2

        record = ctypes.create_string_buffer(497)
        assert lib.QLN_MA_GetManipulatorInfo(record) == 0
        count, = struct.unpack_from("<i", record.raw, 0)
        assert count == 2 and record.raw[496] == 1
        name = record.raw[4 + 82:4 + 82 + 32].split(b"\0")[0]
        unit = record.raw[4 + 82 + 32:4 + 82 + 64].split(b"\0")[0]
        rotary = record.raw[4 + 82 + 64]
        maximum, = struct.unpack_from("<d", record.raw, 4 + 82 + 74)
        assert (name, unit, rotary, maximum) == (b"R", "°".encode(), 1, 360.0), (name, unit, rotary, maximum)

        kinetra_rig.wait_until(lambda: lib.QLN_MA_Status() == 1, "the axes at rest")
        assert lib.QLN_MA_MoveTo(Six(-1.5, 45.0), Six(10.0, 30.0)) == 0
        kinetra_rig.wait_until(lambda: lib.QLN_MA_Status() == 1, "the move to end")
        positions, velocities = Six(), Six()
        assert lib.QLN_MA_ReadPos(positions, velocities) == 0
        assert (positions[0], positions[1]) == (-1.5, 45.0), list(positions)
        assert (velocities[0], velocities[1]) == (10.0, 30.0), list(velocities)
        assert lib.LV_MoveToAxis(6, 1.0) == -2 and lib.LV_MoveToAxis(-1, 1.0) == -2
        assert lib.LV_MoveToAxis(0, 0.5) == 0
        assert lib.QLN_MA_Stop() == 0
        kinetra_rig.wait_until(lambda: lib.QLN_MA_Status() in (1, 2), "the stop")
        resolution = ctypes.c_int32()
        assert lib.QLN_MA_GetResolution(ctypes.byref(resolution), 0) == 0 and resolution.value == 10000

        # The LV_ family addresses one axis by its index.
        lib.LV_MoveToAxisVelocity.argtypes = [ctypes.c_int32, ctypes.c_double, ctypes.c_double]
        assert lib.LV_MoveToAxisVelocity(1, 90.0, 40.0) == 0

        def rotary_arrived():
            assert lib.LV_ReadPosManip(positions, velocities) == 0
            return positions[1] == 90.0 and lib.LV_StatusManip() in (1, 2)  # X stays stopped
        kinetra_rig.wait_until(rotary_arrived, "the single-axis move to end")
        assert velocities[1] == 40.0, list(velocities)
        assert lib.LV_StopManip() == 0

        # Beyond X's range (-100..100) or not a number: refused (LV_ -3, QLN_MA_MoveTo still 0), and
        # nothing moves.
        kinetra_rig.wait_until(lambda: lib.LV_StatusManip() in (1, 2), "the axes at rest")
        assert lib.LV_ReadPosManip(positions, velocities) == 0
        before = list(positions)
        assert lib.LV_MoveToAxis(0, 100.5) == -3
        assert lib.LV_MoveToAxis(0, float("nan")) == -3
        assert lib.LV_MoveToAxisVelocity(0, 1.0, float("inf")) == -3
        assert lib.QLN_MA_MoveTo(Six(-150.0, before[1]), Six(10.0, 30.0)) == 0
        assert lib.LV_ReadPosManip(positions, velocities) == 0 and list(positions) == before, (before, list(positions))
        assert lib.LV_StatusManip() in (1, 2), "nothing was started"

        # The window's own functions: the setup window, the GUI lock, the message switch.
        lib.QLN_MA_Setup.restype = ctypes.c_bool
        assert lib.QLN_MA_Setup() is True, "the setup window is shown"
        assert lib.QLN_MA_LockGUI() == 0 and lib.QLN_MA_UnlockGUI() == 0
        assert lib.QLN_MA_DisplayMessages(0) == 0
        same = ctypes.create_string_buffer(497)
        assert lib.QLN_MA_GetAxisInfo(same) == 0 and same.raw == record.raw
        # Functions kept for old callers answer 0 and change nothing.
        for stub, args in (("QLN_MA_Reset", ()), ("QLN_MA_TestCommunication", (0,)), ("QLN_MA_InitAxis", (0,)),
                           ("QLN_MA_GetPath", (0,)), ("QLN_MA_SetPath", (0,)), ("QLN_MA_CheckDistWithRes", (0, 0)),
                           ("QLN_MA_GetError", (0,)), ("GetControlMenu", ())):
            assert getattr(lib, stub)(*args) == 0, stub
        assert lib.LV_GetCountAxisOfManip() == 2

        # Let go of the library; the process then ends, which stops the manipulator.
        import _ctypes
        _ctypes.dlclose(lib._handle)
    finally:
        os.chdir("/")
        rig.close()
    print("Kinetra.so initialised, described, moved, read back and stopped through ctypes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
