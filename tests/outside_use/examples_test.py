#!/usr/bin/python3
"""The examples/ scripts as a user runs them beside scripts/demo: the ZeroMQ client against
kinetra_host on the QSD simulator (read, move, a wrong axis, the close request that ends the
host), then the ctypes host in the same run directory. Where each move ended is read back
through a client of the test's own, not through the scripts' printouts."""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["ORVEX_SOURCE_DIR"], "tests", "manipulator_ui"))
import kinetra_rig  # noqa: E402
from kinetra_client import ask, connect  # noqa: E402
import zmq  # noqa: E402

EXAMPLES = os.path.join(os.environ["ORVEX_SOURCE_DIR"], "examples")


def run(rig, script, *args):
    done = subprocess.run(["/usr/bin/python3", os.path.join(EXAMPLES, script)] + list(args), env=rig.env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=kinetra_rig.DEADLINE * 3)
    return done.returncode, done.stdout, done.stderr


def positions(port):
    """X and R as the server reports them, asked by a client of our own."""
    context = zmq.Context()
    socket = connect(context, port, 20000)
    _, payload = ask(socket, 9)
    socket.close()
    context.term()
    return struct.unpack_from("<2f", payload, 0)


def start_host():
    """A rig and kinetra_host serving on its port. The port was free when the rig chose it; another
    program on the machine may take it first, and then a new rig is made."""
    for _ in range(3):
        rig = kinetra_rig.Rig()
        rig.env["QT_QPA_PLATFORM"] = "offscreen"
        host = kinetra_rig.Program([os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir], env=rig.env)
        kinetra_rig.wait_until(lambda: host.said("running") or host.process.poll() is not None, "kinetra_host to start")
        if not host.said("cannot bind"):
            return rig, host
        host.kill()
        rig.close()
    raise AssertionError("no free port for the request server: " + host.text())


def check_request_names():
    """The ZeroMQ client's request and reply names are the header's, number for number."""
    import re
    header = open(os.path.join(os.environ["ORVEX_SOURCE_DIR"], "include", "kinetra.h")).read()
    named = {m.group(1): int(m.group(2), 0)
             for m in re.finditer(r"#define KINETRA_((?:REQ|REPLY)_\w+) (0x[0-9A-Fa-f]+|\d+)", header)}
    client = open(os.path.join(EXAMPLES, "kinetra_zmq_client.py")).read()
    mirrored = {m.group(1): int(m.group(2), 0)
                for m in re.finditer(r"^((?:REQ|REPLY)_\w+) = (0x[0-9A-Fa-f]+|\d+)", client, re.MULTILINE)}
    assert len(named) == 15 and mirrored == named, (named, mirrored)


def main():
    check_request_names()
    rig, host = start_host()
    try:
        # Its first words name the configuration and the port the examples need.
        assert any("configuration %s" % rig.config in line and "tcp://127.0.0.1:%d" % rig.port in line
                   for line in host.output), host.text()
        port = str(rig.port)

        code, out, err = run(rig, "kinetra_zmq_client.py", "--port", port)
        assert code == 0 and "X" in out and "R" in out and "state:" in out, (code, out, err)

        code, out, err = run(rig, "kinetra_zmq_client.py", "--port", port, "X=12.5", "R=315")
        assert code == 0, (code, out, err)
        x, r = positions(rig.port)
        assert abs(x - 12.5) < 1e-4 and abs(r - 315.0) < 1e-4, (x, r, out)
        assert "12.500 mm" in out and "315.000" in out and "state: at rest" in out, out

        for wrong in ("Q=1", "X=far"):  # told what was wrong, nothing sent
            code, out, err = run(rig, "kinetra_zmq_client.py", "--port", port, wrong)
            assert code == 2 and ("no axis 'Q'" in err or "not a number" in err), (wrong, code, err)
        assert positions(rig.port) == (x, r)

        code, out, err = run(rig, "kinetra_zmq_client.py", "--port", port, "--close")
        assert code == 0 and "close requested" in out, (code, out, err)
        assert host.wait() == 0, host.text()

        # The host is gone; the ctypes host takes its place on the same line and configuration.
        code, out, err = run(rig, "kinetra_ctypes_host.py", "--dir", rig.dir, "X=-7.25", "R=297")
        assert code == 0, (code, out, err)
        assert "Manipulator 5.1.27 with the axes X, R" in out, out
        assert "-7.250 mm" in out and "297.000" in out, out
        code, out, err = run(rig, "kinetra_ctypes_host.py", "--dir", rig.dir, "Z=1")
        assert code == 1 and "no axis 'Z'" in err, (code, out, err)
    finally:
        host.kill()
        rig.close()
    print("the ZeroMQ client and the ctypes host moved the manipulator on the simulator")
    return 0


if __name__ == "__main__":
    sys.exit(main())
