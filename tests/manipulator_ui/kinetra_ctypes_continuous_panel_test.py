#!/usr/bin/python3
"""Moves with targets through the exported C functions, called through ctypes, while the rotary
axis's panel in the library's window shows its continuous move (the only move form the file offers
it, as a person left it): every move goes to its target and stops there, and an axis asked to stay
stays."""
import ctypes
import os
import sys

import kinetra_rig

CONTINUOUS_PANEL = ["Absolute Move=0", "Relative Move=0", "Continous Move=1"]
MOVE_BOUND = 30  # seconds: each move below takes a few; a spin never ends


def main():
    rig = kinetra_rig.Rig(axis_keys={1: CONTINUOUS_PANEL})
    lib = None
    try:
        os.environ["ORVEX_COM_DIR"] = rig.com
        os.chdir(rig.dir)  # config.ini is read from the current directory
        lib = ctypes.CDLL(os.path.join(rig.dir, "Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
        lib.LV_MoveToAxisVelocity.argtypes = [ctypes.c_int32, ctypes.c_double, ctypes.c_double]
        lib.LV_MoveToAxis.argtypes = [ctypes.c_int32, ctypes.c_double]
        Six = ctypes.c_double * 6
        assert lib.QLN_MA_Initialize(0) == 0
        kinetra_rig.wait_until(lambda: lib.QLN_MA_Status() == 1, "the axes at rest")

        positions, velocities = Six(), Six()

        def arrived(x, r):
            def at_rest_there():
                assert lib.QLN_MA_ReadPos(positions, velocities) == 0
                return lib.QLN_MA_Status() in (1, 2) and (positions[0], positions[1]) == (x, r)
            return at_rest_there

        moves = [
            ("X alone, R asked to stay", lambda: lib.QLN_MA_MoveTo(Six(2.0, 0.0), Six(10.0, 30.0)), 0, 2.0, 0.0),
            ("both, R to 90", lambda: lib.QLN_MA_MoveTo(Six(-1.0, 90.0), Six(10.0, 30.0)), 0, -1.0, 90.0),
            ("LV_MoveToAxisVelocity, R to 180", lambda: lib.LV_MoveToAxisVelocity(1, 180.0, 30.0), 0, -1.0, 180.0),
            ("LV_MoveToAxis, X while R stays", lambda: lib.LV_MoveToAxis(0, 3.0), 0, 3.0, 180.0),
        ]
        for name, move, result, x, r in moves:
            assert move() == result, name
            # A spin would carry R past its target and never come to rest.
            kinetra_rig.wait_until(arrived(x, r), name + ": the axes at rest at X %g, R %g" % (x, r), MOVE_BOUND)
    finally:
        if lib is not None:
            lib.QLN_MA_Stop()  # a failed case leaves nothing turning
        os.chdir("/")
        rig.close()
    print("every move with targets went to them and stopped, the panel's continuous move notwithstanding")
    return 0


if __name__ == "__main__":
    sys.exit(main())
