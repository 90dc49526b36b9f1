#!/usr/bin/python3
"""The installed C headers as a C programmer uses them: `cmake --install` into a temporary prefix,
C programs compiled from include/kinetra.h and include/kth9.h alone (C99 and C11, every warning an
error) and linked with the installed libraries, then run: the manipulator on the QSD simulator,
the heating driver on the heating-controller simulator over TCP and over a COM link, all from
the prefix."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 300


def tool_env():
    """The build's tools run without the sanitizer runtime that the test's environment preloads."""
    return {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}


def compile_and_link(prefix, source, library, output, standard):
    flags = ["-std=" + standard, "-Wall", "-Wextra", "-Werror", "-pedantic"]
    if os.environ.get("ORVEX_SANITIZE"):
        flags.append("-fsanitize=" + os.environ["ORVEX_SANITIZE"])  # the libraries are built with it
        flags += os.environ.get("ORVEX_SANITIZE_LINK", "").split()  # and take its runtime this way
    command = [os.environ["ORVEX_C_COMPILER"]] + flags + ["-I", os.path.join(prefix, "include"), source, "-o", output,
                                                           "-L", prefix, "-l:" + library, "-Wl,-rpath," + prefix]
    done = subprocess.run(command, env=tool_env(), capture_output=True, text=True, timeout=TIMEOUT)
    assert done.returncode == 0, (" ".join(command), done.stderr)


def run(program, cwd, env, *args):
    done = subprocess.run([program] + list(args), cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=TIMEOUT)
    assert done.returncode == 0, (program, done.returncode, done.stdout, done.stderr)
    return done.stdout


def check_kinetra(prefix, programs):
    kinetra_rig.RUN = prefix  # the simulator, the library and its stand-ins, all from the prefix
    rig = kinetra_rig.Rig()
    try:
        env = dict(rig.env, QT_QPA_PLATFORM="offscreen")
        for program in programs:
            assert "kinetra.h host ok" in run(program, rig.dir, env)
    finally:
        rig.close()


def check_kth9(prefix, programs):
    """One program talks to the simulator over TCP, the other over the serial line linked as COM3
    in the prefix's COM folder: the two connections hardware.md describes, as defaultGMU sets them."""
    os.makedirs(os.path.join(prefix, "com"), exist_ok=True)
    simulator = subprocess.Popen([os.path.join(prefix, "kth9_sim"), "--tcp", "0", "--link", os.path.join(prefix, "com"),
                                  "COM3", "--temperatures", "86", "64"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        port = None
        for line in simulator.stdout:
            match = re.match(r"tcp 127\.0\.0\.1:(\d+)", line)
            if match:
                port = match.group(1)
                break
        assert port, "the heating-controller simulator did not start"
        connections = [
            "[KTH9_LabVIEW-Driver(13)]\r\nCommunicationType=1\r\n"
            "[KTH9_LabVIEW-Driver(13)_PC_TCP_TCP]\r\nTCPAddress=127.0.0.1\r\nTCPPort=%s\r\n" % port,
            "[KTH9_LabVIEW-Driver(13)]\r\nCommunicationType=0\r\n"
            "[KTH9_LabVIEW-Driver(13)(0)(0)]\r\nPortNo=COM3\r\nBaudRate=9600\r\n",
        ]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        env.pop("ORVEX_COM_DIR", None)  # ./com of the run directory
        for program, connection in zip(programs, connections):
            with open(os.path.join(prefix, "defaultGMU"), "w", newline="") as f:
                f.write("[KTH9_LabVIEW-Driver]\r\nDriver_DummyMode=0\r\nDriver_RepeatTime=200\r\n" + connection)
            assert "kth9.h host ok" in run(program, "/", env, prefix), connection
        simulator.stdin.write("state\n")
        simulator.stdin.flush()
        state = simulator.stdout.readline()
        assert "set-point 150.0" in state, state  # what the C programs set reached the controller
    finally:
        simulator.kill()
        simulator.wait()


def main():
    with tempfile.TemporaryDirectory(prefix="orvex-prefix-") as prefix:
        done = subprocess.run([os.environ["ORVEX_CMAKE"], "--install", os.environ["ORVEX_BINARY_DIR"], "--prefix", prefix],
                              env=tool_env(), capture_output=True, text=True, timeout=TIMEOUT)
        assert done.returncode == 0, done.stdout + done.stderr
        for header in ("kinetra.h", "kth9.h"):
            assert os.path.isfile(os.path.join(prefix, "include", header)), header
        kinetra, kth9 = [], []
        for standard in ("c99", "c11"):
            kinetra.append(os.path.join(prefix, "kinetra_c_host_" + standard))
            compile_and_link(prefix, os.path.join(HERE, "kinetra_c_host.c"), "Kinetra.so", kinetra[-1], standard)
            kth9.append(os.path.join(prefix, "kth9_c_host_" + standard))
            compile_and_link(prefix, os.path.join(HERE, "kth9_c_host.c"), "KTH9.so", kth9[-1], standard)
        check_kinetra(prefix, kinetra)
        check_kth9(prefix, kth9)
    print("C programs built against the installed headers drove both libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
