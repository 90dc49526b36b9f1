#!/usr/bin/python3
"""Kinetra.so as a plain C caller uses it, through ctypes: initialise, the information record,
a move, the read-back, stop, and the library let go of, with the process ending cleanly."""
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
