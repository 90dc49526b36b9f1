#!/usr/bin/python3
"""Follows the manipulator as kinetra_host's request server reports it and keeps one short line
(axes, positions, state) in a file, rewritten every second, for the demo's readings.
Usage: kinetra_positions.py PORT FILE"""
import os
import struct
import sys
import time

import zmq

STATES = {0: "moving", 1: "at rest", 2: "stopped", 3: "no manipulator", 4: "no communication"}


def ask(socket, command):
    body = bytes([command, 0, 0])
    socket.send(b"\xAA" + body + bytes([sum(body) & 0xFF]))
    reply = socket.recv()
    length = (reply[2] << 8) | reply[3]
    return reply[5:length + 4]


def reading(context, port):
    socket = context.socket(zmq.REQ)
    socket.setsockopt(zmq.LINGER, 0)
    socket.setsockopt(zmq.RCVTIMEO, 500)
    socket.connect("tcp://127.0.0.1:%d" % port)
    try:
        info = ask(socket, 5)
        count = min(struct.unpack_from("<i", info, 0)[0], 6)
        names = [info[4 + 82 * i:36 + 82 * i].split(b"\0")[0].decode("utf-8", "replace") for i in range(count)]
        positions = struct.unpack_from("<6f", ask(socket, 9), 0)
        state = ask(socket, 6)[0]
        axes = ", ".join("%s %.3f" % (name, positions[i]) for i, name in enumerate(names))
        return "manipulator: %s (%s)" % (axes or "no axes", STATES.get(state, state))
    except zmq.ZMQError:
        return "manipulator: waiting"
    finally:
        socket.close()


def main():
    port, path = int(sys.argv[1]), sys.argv[2]
    context = zmq.Context()
    while True:
        line = reading(context, port)
        with open(path + ".new", "w") as f:
            f.write(line + "\n")
        os.replace(path + ".new", path)
        time.sleep(1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
