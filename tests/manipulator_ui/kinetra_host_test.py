#!/usr/bin/python3
"""kinetra_host with its request server, driven by an independent ZeroMQ client (pyzmq): two axes
move and read back, the setup and close requests are answered, and the host ends by itself."""
import os
import socket
import struct
import sys

import zmq

import kinetra_rig
from kinetra_client import ask, connect, frame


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
    try:
        command = [os.path.join(kinetra_rig.RUN, "kinetra_host"), "--dir", rig.dir]
        host = kinetra_rig.HostProcess(command, "kinetra_host", env=rig.env)
        context = zmq.Context()
        socket = connect(context, rig.port, 20000)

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
        assert host.wait() == 0, host.text()
        assert "closed by request" in host.text(), host.text()
        socket.close()
        context.term()

        # Started again, it ends in order on SIGTERM as well (the demo's Ctrl-C).
        host = kinetra_rig.HostProcess(command, "kinetra_host again", env=rig.env)
        host.process.terminate()
        assert host.wait() == 0, host.text()
        assert "stopped" in host.text(), host.text()
    finally:
        if host is not None:
            host.kill()
        rig.close()
    print("kinetra_host answered, moved, read back, closed on request and ended on SIGTERM")


if __name__ == "__main__":
    sys.exit(main())
