#!/usr/bin/python3
"""kinetra_host with its request server, driven by an independent ZeroMQ client (pyzmq): two axes
move and read back, the setup and close requests are answered, and the host ends by itself."""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

import zmq

import kinetra_rig


def frame(command, data=b""):
    body = bytes([command, len(data) >> 8, len(data) & 0xFF]) + data
    return b"\xAA" + body + bytes([sum(body) & 0xFF])


def ask(socket, command, data=b""):
    socket.send(frame(command, data))
    reply = socket.recv()
    length = (reply[2] << 8) | reply[3]
    assert len(reply) == length + 6, reply
    assert reply[0] == 0xAA and reply[1] == command, reply
    assert reply[length + 5] == sum(reply[1:length + 4]) & 0xFF, "bad checksum"
    return reply[4], reply[5:length + 4]


def zmtp_peer(port):
    """A REQ peer speaking the wire protocol by hand, greeted and ready to send frames."""
    peer = socket.create_connection(("127.0.0.1", port), timeout=20)
    greeting = (b"\xFF" + bytes(7) + b"\x01\x7F" + bytes([3, 0]) + b"NULL").ljust(64, b"\x00")
    body = b"\x05READY\x0BSocket-Type" + bytes([0, 0, 0, 3]) + b"REQ"
    peer.sendall(greeting + bytes([0x04, len(body)]) + body)
    return peer


def main():
    rig = kinetra_rig.Rig()
    host = None
    output = []
    try:
        host = subprocess.Popen([os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir], env=rig.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        reader = threading.Thread(target=lambda: output.extend(host.stdout), daemon=True)
        reader.start()
        kinetra_rig.wait_until(lambda: any("running" in line for line in output) or host.poll() is not None,
                               "kinetra_host to start")
        assert host.poll() is None, "".join(output)

        context = zmq.Context()
        socket = context.socket(zmq.REQ)
        socket.setsockopt(zmq.LINGER, 0)
        socket.setsockopt(zmq.RCVTIMEO, 20000)
        socket.connect("tcp://127.0.0.1:%d" % rig.port)

        def status():
            return ask(socket, 6)[1][0]

        kinetra_rig.wait_until(lambda: status() == 1, "the axes at rest")
        state, payload = ask(socket, 5)
        count, = struct.unpack_from("<i", payload, 0)
        assert count == 2 and payload[496] == 1, payload[:8]
        assert payload[4:5] == b"X" and payload[4 + 82:5 + 82] == b"R"

        targets = [2.5, 90.0, 0, 0, 0, 0]
        velocities = [10.0, 30.0, 0, 0, 0, 0]
        state, _ = ask(socket, 8, struct.pack("<12f", *(targets + velocities)))
        assert state == 0
        kinetra_rig.wait_until(lambda: status() == 1, "the move to end")
        state, payload = ask(socket, 9)
        positions = struct.unpack_from("<6f", payload, 0)
        assert abs(positions[0] - 2.5) < 1e-6 and abs(positions[1] - 90.0) < 1e-6, positions

        # A request of two parts is one malformed request: answered once, and nothing in it runs.
        back = frame(8, struct.pack("<12f", *([0.0] * 6 + velocities)))
        socket.send(back, zmq.SNDMORE)
        socket.send(back)
        assert socket.recv() == bytes(6)
        assert not socket.getsockopt(zmq.RCVMORE)
        # (the server runs a move before it answers, so one run by mistake has moved by now)
        state, payload = ask(socket, 9)
        assert struct.unpack_from("<2f", payload, 0) == positions[:2], "a part of the request was run"

        # A peer announcing a frame of 2^62 bytes is dropped at the door; the others are still served.
        raw = zmtp_peer(rig.port)
        raw.sendall(b"\x02\x40" + bytes(7) + b"\xAA")
        assert status() == 1
        raw.close()

        state, _ = ask(socket, 1)
        assert state == 0, "the setup window is asked for; the window's timer shows it"
        state, _ = ask(socket, 11)
        assert state == 0
        host.wait(timeout=kinetra_rig.DEADLINE)
        reader.join(timeout=5)
        assert host.returncode == 0, "".join(output)
        assert any("closed by request" in line for line in output), "".join(output)
        socket.close()
        context.term()

        # Started again, it ends in order on SIGTERM as well (the demo's Ctrl-C).
        output.clear()
        host = subprocess.Popen([os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir], env=rig.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        reader = threading.Thread(target=lambda: output.extend(host.stdout), daemon=True)
        reader.start()
        kinetra_rig.wait_until(lambda: any("running" in line for line in output) or host.poll() is not None,
                               "kinetra_host to start again")
        host.terminate()
        host.wait(timeout=kinetra_rig.DEADLINE)
        reader.join(timeout=5)
        assert host.returncode == 0, "".join(output)
        assert any("stopped" in line for line in output), "".join(output)
    finally:
        if host is not None and host.poll() is None:
            host.kill()
            host.wait()
        rig.close()
    print("kinetra_host answered, moved, read back, closed on request and ended on SIGTERM")


if __name__ == "__main__":
    sys.exit(main())
