#!/usr/bin/python3
"""What a host of the object interface hears of motion (GetState, GetAxesStatus), in a process of
its own on the QSD simulator's line: "at rest" only once every axis's controller has said so.

- Right after LoadConfiguration, while the axes have not yet heard from their controllers: never
  at rest.
- A move whose master stays put and whose follower has its own part to make after it: moving from
  RunAll on, at rest only once the follower stands at its target.
- Axes that a second load of the same file adds (named "None", on no line): "No Communication" with
  its code, never at rest, and the manipulator not at rest beside them.
- A move stopped while one controller is silent, that controller coming back and confirming the
  stop: the manipulator then reads at rest with both moves ended, and the next move runs.
"""
import os
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402

RUN = os.environ["ORVEX_RUN_DIR"]
CLIENT = os.environ["ORVEX_OBJECT_STATE_CLIENT"]
AT_REST, NO_COMMUNICATION = 1, 3  # GetState
CODE_AT_REST, CODE_MOVING, CODE_NO_COMMUNICATION = 0, 1, 4  # GetAxesStatus


def axis_lines(index, name, address, rotary, timeout, keys=()):
    lines = ["[Axis%d]" % index, "Name=" + name, "MotorDeviceAddress=%d" % address, "MotorLogicalGroup=255",
             "AxisPortNo=5", "ProtocolTimeOut=%d" % timeout, "MotorStepsPerRev=400", "Gear=1", "MinVelocity=0.1",
             "MaxVelocity=40", "Velocity=10", "Acceleration=100", "Deceleration=100", "MinAcceleration=1",
             "MaxAcceleration=100", "MinDeceleration=1", "MaxDeceleration=100", "EnableControlRange=0", "Calibrated=1"]
    lines += ["MinPosition=0", "MaxPosition=360", "ShorterRoad=1"] if rotary else ["MinPosition=-50", "MaxPosition=50"]
    return lines + list(keys)


def write_configuration(path, x_keys=(), r_keys=(), r_timeout=5000):
    lines = ["[Manipulator]", "AxesCount=2", "IsRotatoric1=1", "PortTCP=%d" % kinetra_rig.free_port()]
    lines += axis_lines(0, "X", 1, False, 5000, x_keys) + axis_lines(1, "R", 2, True, r_timeout, r_keys)
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


class Client:
    """object_state_client on the library in folder; its standard error collected as it comes."""

    def __init__(self, folder, env):
        self.process = subprocess.Popen([CLIENT, os.path.join(folder, "Kinetra.so")], cwd=folder, env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.errors = []
        threading.Thread(target=lambda: self.errors.extend(self.process.stderr), daemon=True).start()
        assert self.read() == "ready"

    def read(self):
        line = self.process.stdout.readline()
        assert line, "the client ended: " + "".join(self.errors[-20:])
        return line.strip()

    def ask(self, request):
        self.process.stdin.write(request + "\n")
        self.process.stdin.flush()
        return self.read()

    def look(self):
        """GetState, then every axis: (state, [{code, arrived, position, text}])."""
        state = int(self.ask("look").split()[1])
        axes = []
        for line in iter(self.read, "end"):
            words = line.split(" ", 9)
            axes.append({"code": int(words[3]), "arrived": int(words[5]), "position": float(words[7]),
                         "text": words[9]})
        return state, axes

    def wait(self, done, what, holds=None):
        """Looks until done(state, axes); every look on the way must satisfy holds(state, axes)."""
        seen = []

        def look():
            state, axes = self.look()
            seen.append((state, axes))
            assert holds is None or holds(state, axes), (what, state, axes)
            return done(state, axes)
        kinetra_rig.wait_until(look, what)
        return seen[-1]

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        assert self.process.wait(timeout=kinetra_rig.DEADLINE) == 0, "".join(self.errors[-20:])


def all_codes(code):
    return lambda state, axes: all(a["code"] == code for a in axes)


def at_rest_only_when_every_axis_is(state, axes):
    return state != AT_REST or all(a["code"] == CODE_AT_REST for a in axes)


def near(value, target):
    return abs(value - target) < 1e-3


def main():
    with tempfile.TemporaryDirectory(prefix="kinetra-object-state-") as folder:
        com = os.path.join(folder, "com")
        os.mkdir(com)
        for name in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
            if os.path.exists(os.path.join(RUN, name)):
                os.symlink(os.path.join(RUN, name), os.path.join(folder, name))
        sim = subprocess.Popen([os.path.join(RUN, "qsd_sim"), "--dir", com, "--com", "5", "--controller", "1",
                                "--controller", "2"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, text=True)

        def sim_says(line):
            sim.stdin.write(line + "\n")
            sim.stdin.flush()
        client = None
        try:
            kinetra_rig.wait_until(lambda: os.path.exists(os.path.join(com, "COM5")), "the QSD simulator's line")
            follow = os.path.join(folder, "follow.zcf")  # R follows X at factor 1
            write_configuration(follow, x_keys=("CountAxisDependence=1", "AxisDependence0=R"),
                                r_keys=("FactorDependency=1",))
            pair = os.path.join(folder, "pair.zcf")  # R on its own, quickly found silent
            write_configuration(pair, r_timeout=500)
            with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
                f.write("[Manipulator]\r\nPath=%s\r\n" % follow)
            env = dict(os.environ, ORVEX_COM_DIR=com, QT_QPA_PLATFORM="offscreen")  # boxes go to stderr
            for name in ("DISPLAY", "WAYLAND_DISPLAY"):
                env.pop(name, None)
            client = Client(folder, env)

            # A load: at rest only once both controllers have answered.
            assert client.ask("load " + follow) == "load 1 2"
            client.wait(lambda s, a: s == AT_REST and all_codes(CODE_AT_REST)(s, a), "the loaded axes at rest",
                        at_rest_only_when_every_axis_is)

            # X stays where it is; R, which follows X, has its own move to make after X's.
            state, axes = client.look()
            x0 = axes[0]["position"]
            for request in ("target 0 %r" % x0, "target 1 45", "velocity 1 20"):
                assert client.ask(request).endswith(" 1"), request
            assert client.ask("runall") == "runall 1"
            client.wait(lambda s, a: s == AT_REST, "the follower's move to end",
                        lambda s, a: s != AT_REST or (near(a[1]["position"], 45.0) and near(a[0]["position"], x0)))

            # Loaded again into the same object: two axes more, on no line.
            mark = len(client.errors)
            assert client.ask("load " + follow) == "load 1 4"
            kinetra_rig.wait_until(lambda: sum("no communication on COM-1" in e for e in client.errors[mark:]) >= 2,
                                   "both added axes to try their line")

            def never_at_rest(state, axes):
                return state != AT_REST and all(a["code"] == CODE_NO_COMMUNICATION for a in axes[2:])
            for request in ("target 0 %r" % (x0 + 1), "velocity 0 10"):
                assert client.ask(request).endswith(" 1"), request
            assert client.ask("moveaxis X") == "moveaxis 1"
            state, axes = client.wait(lambda s, a: near(a[0]["position"], x0 + 1) and s == NO_COMMUNICATION,
                                      "X's move beside them to end", never_at_rest)
            for added in axes[2:]:
                assert (added["code"], added["text"]) == (CODE_NO_COMMUNICATION, "No Communication"), axes

            # A move of X and R on their own; R's controller goes silent, the stop waits for it.
            assert client.ask("new") == "new"
            assert client.ask("load " + pair) == "load 1 2"
            state, axes = client.wait(lambda s, a: s == AT_REST, "the pair at rest", at_rest_only_when_every_axis_is)
            x0, r0 = axes[0]["position"], axes[1]["position"]
            for request in ("target 0 %r" % (x0 + 20), "velocity 0 5", "target 1 %r" % ((r0 + 90) % 360),
                            "velocity 1 10"):
                assert client.ask(request).endswith(" 1"), request
            assert client.ask("runall") == "runall 1"
            client.wait(lambda s, a: a[1]["code"] == CODE_MOVING and abs(a[1]["position"] - r0) > 1.5, "R to move")
            sim_says("silent 2")
            client.wait(lambda s, a: a[1]["code"] == CODE_NO_COMMUNICATION, "R found silent")
            assert client.ask("stopall") == "stopall 1"
            client.wait(lambda s, a: a[0]["code"] == CODE_AT_REST, "X stopped", at_rest_only_when_every_axis_is)
            sim_says("answer 2")
            # Once R's controller has taken the stop, both moves are over: stopped, and at rest.
            state, axes = client.wait(lambda s, a: s == AT_REST, "the manipulator at rest after R confirmed its stop",
                                      at_rest_only_when_every_axis_is)
            assert [(a["text"], a["arrived"]) for a in axes] == [("Stop", 1), ("Stop", 1)], axes
            # The next move runs as any move does.
            for request in ("target 0 %r" % x0, "target 1 %r" % r0):
                assert client.ask(request).endswith(" 1"), request
            assert client.ask("runall") == "runall 1"
            client.wait(lambda s, a: s == AT_REST and near(a[0]["position"], x0) and near(a[1]["position"], r0),
                        "the next move to end", at_rest_only_when_every_axis_is)
            client.quit()
            client = None
        finally:
            if client is not None:
                client.process.kill()
            sim.terminate()
            sim.wait(timeout=kinetra_rig.DEADLINE)
    print("GetState said at rest only once every controller had: after a load, beside a follower's own move, "
          "beside axes on no line, after a silent controller confirmed its stop")


if __name__ == "__main__":
    main()
