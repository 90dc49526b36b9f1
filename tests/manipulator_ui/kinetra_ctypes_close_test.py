#!/usr/bin/python3
"""The remote close in an outside host that passes its window handle to QLN_MA_InitializeServer,
as a LabVIEW or Python program does: a Python ctypes host, an independent ZeroMQ client (pyzmq)
that moves X and then asks to close. The close shuts the library down in that host (no axes, status
3) with X stopped first: a second start of the library in the same process finds X at rest, short
of its target."""
import ctypes
import os
import struct
import sys
import time

import kinetra_rig

if sys.argv[1:2] != ["host"]:
    import zmq
    from kinetra_client import ask, connect

X_TARGET = 90.0  # mm, at 10 mm/s: nine seconds of travel unless something stops X


def host_main():
    """The ctypes host: starts the library with its server and its window handle, waits for the
    remote close to release the library, then starts it again to read where X stands."""
    lib = ctypes.CDLL(os.path.abspath("Kinetra.so"), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    lib.QLN_MA_InitializeServer.argtypes = [ctypes.c_void_p]
    assert lib.QLN_MA_InitializeServer(ctypes.c_void_p(kinetra_rig.FOREIGN_WINDOW)) == 0
    print("running", flush=True)
    deadline = time.monotonic() + kinetra_rig.DEADLINE
    while lib.LV_GetCountAxisOfManip() >= 0 and time.monotonic() < deadline:
        time.sleep(0.02)
    print("closed: count %d status %d" % (lib.LV_GetCountAxisOfManip(), lib.QLN_MA_Status()), flush=True)

    # The library again, in the same process: the controller tells where X is and whether it moves.
    assert lib.QLN_MA_Initialize(0) == 0
    kinetra_rig.wait_until(lambda: lib.QLN_MA_Status() in (1, 2), "X at rest after the close")
    Six = ctypes.c_double * 6
    positions, velocities = Six(), Six()
    assert lib.LV_ReadPosManip(positions, velocities) == 0
    print("after: x %.3f status %d" % (positions[0], lib.QLN_MA_Status()), flush=True)
    assert lib.QLN_MA_Stop() == 0
    return 0


def status(socket):
    return ask(socket, 6)[1][0]


def main():
    rig = kinetra_rig.Rig()
    host = None
    try:
        env = dict(rig.env, PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
        host = kinetra_rig.HostProcess([sys.executable, os.path.abspath(__file__), "host"], "the ctypes host",
                                       cwd=rig.dir, env=env)
        context = zmq.Context()
        socket = connect(context, rig.port, 1000 * kinetra_rig.DEADLINE)
        kinetra_rig.wait_until(lambda: status(socket) == 1, "the axes at rest")
        _, payload = ask(socket, 9)
        rotary = struct.unpack_from("<6f", payload, 0)[1]
        state, _ = ask(socket, 8, struct.pack("<12f", X_TARGET, rotary, 0, 0, 0, 0, 10.0, 30.0, 0, 0, 0, 0))
        assert state == 0
        kinetra_rig.wait_until(lambda: status(socket) == 0, "X moving")
        state, _ = ask(socket, 11)
        assert state == 0, "the close request was refused"
        socket.close()
        context.term()

        code = host.wait()
        text = host.text()
        assert code == 0, text
        assert "closed: count -1 status 3" in text, "the close left the library running\n" + text
        after = [line for line in host.output if line.startswith("after:")]
        assert after, text
        x = float(after[0].split()[2])
        assert x < X_TARGET - 10, "X went on toward its target after the close: %s\n%s" % (x, text)
        print("ctypes host with a window: closed (count -1, status 3), X stopped at %.3f mm" % x)
    finally:
        if host is not None:
            host.kill()
        rig.close()
    return 0


if __name__ == "__main__":
    sys.exit(host_main() if sys.argv[1:2] == ["host"] else main())
