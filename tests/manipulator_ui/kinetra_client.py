"""The request server's frames as an outside ZeroMQ client sends them, shared by the end-to-end tests."""
import zmq


def frame(command, data=b""):
    body = bytes([command, len(data) >> 8, len(data) & 0xFF]) + data
    return b"\xAA" + body + bytes([sum(body) & 0xFF])


def ask(socket, command, data=b""):
    """Sends one request and returns its reply's status and payload, checking the reply's frame."""
    socket.send(frame(command, data))
    reply = socket.recv()
    length = (reply[2] << 8) | reply[3]
    assert len(reply) == length + 6, reply
    assert reply[0] == 0xAA and reply[1] == command, reply
    assert reply[length + 5] == sum(reply[1:length + 4]) & 0xFF, "bad checksum"
    return reply[4], reply[5:length + 4]


def connect(context, port, timeout_ms):
    """A REQ socket to the server on the loopback port; a reply not there within timeout_ms raises zmq.Again."""
    s = context.socket(zmq.REQ)
    s.setsockopt(zmq.LINGER, 0)
    s.setsockopt(zmq.RCVTIMEO, timeout_ms)
    s.connect("tcp://127.0.0.1:%d" % port)
    return s
