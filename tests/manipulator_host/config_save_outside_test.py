#!/usr/bin/python3
"""The manipulator's configuration file as programs outside meet it, through the object interface
of the built Kinetra.so (a small host program) and through ctypes: a save onto a file that cannot
be written fails with one message and leaves it as it was; a save killed at any moment, or two
programs saving at once (of one session, of two sessions with their own run-time folders, of two
users), leave one whole version, and each program told its settings were saved had them saved; a
copied run directory with a relative Path works on its own copy; a damaged file is told once."""
import os
import queue
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manipulator_ui"))
import kinetra_rig  # noqa: E402

RUN = os.environ["ORVEX_RUN_DIR"]
CLIENT = os.environ["ORVEX_CONFIG_SAVE_CLIENT"]
KILL_AT = os.environ["ORVEX_KILL_AT_SYSCALL"]
KINETRA = os.path.join(RUN, "Kinetra.so")
DEADLINE = kinetra_rig.DEADLINE
SAVES = 20  # each program's saves in a race


def headless_env(extra=None):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env["QT_QPA_PLATFORM"] = "offscreen"  # the library's boxes go to stderr
    env.update(extra or {})
    return env


def boxes(stderr):
    return [line for line in stderr.splitlines() if line.startswith("[MessageBox]")]


def write_file(path, text):
    with open(path, "w", newline="") as f:
        f.write(text)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def unconnected_configuration(axes):
    """A configuration of axes without a controller line: a save does not wait for any."""
    lines = ["[Manipulator]", "AxesCount=%d" % axes, "PortTCP=%d" % kinetra_rig.free_port()]
    for i in range(axes):
        lines += ["[Axis%d]" % i, "Name=A%d" % i, "AxisPortNo=-1", "Gear=1", "MinVelocity=0", "MaxVelocity=100",
                  "Velocity=1", "MinPosition=-10", "MaxPosition=10"]
    return "\n".join(lines) + "\n"


def client(path, saves, velocity=None, cwd=None, preexec=None, env=None, host=CLIENT, library=KINETRA):
    args = [host, library, path, str(saves)] + ([str(velocity)] if velocity is not None else [])
    return subprocess.Popen(args, cwd=cwd or os.path.dirname(path), env=headless_env(env), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, preexec_fn=preexec)


def finish(process, deadline=DEADLINE):
    out, err = process.communicate(timeout=deadline)
    assert process.returncode == 0, (process.returncode, out, err[-2000:])
    return out, err


def axis_velocities(text):
    """The Velocity of every axis section, in file order."""
    found, section = {}, None
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith("[Axis"):
            section = line
        elif section and line.startswith("Velocity="):
            found[section] = line.split("=", 1)[1]
    return found


def check_unwritable_file(folder):
    """A save that cannot write tells so once, with the file and the reason, and changes nothing."""
    rig = kinetra_rig.Rig()
    try:
        original = read_bytes(rig.config)
        # A file with a second name is written in place once a copy of its old text is kept beside
        # it: something in the way of that copy stops the save before the file changes.
        copy = os.path.realpath(rig.config) + ".previous"
        os.link(rig.config, rig.config + ".link")
        os.mkdir(copy)
        out, err = finish(client(rig.config, 1))
        assert "loaded 1 2" in out and "saved -1" in out, out
        shown = boxes(err)
        assert len(shown) == 1, shown
        assert "Occurred problem with saved settings" in shown[0] and rig.config in shown[0], shown
        assert "could not be kept in '%s' (Is a directory)" % copy in shown[0], shown
        assert read_bytes(rig.config) == original
        os.rmdir(copy)
        os.unlink(rig.config + ".link")

        # A full disk, as a limit on the size of the files the program writes.
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (256, 256))
        out, err = finish(client(rig.config, 1, preexec=limit_file_size))
        assert "saved -1" in out, out
        shown = boxes(err)
        assert len(shown) == 1 and "File too large" in shown[0] and rig.config in shown[0], shown
        assert "correctly saved" not in err
        assert read_bytes(rig.config) == original
    finally:
        rig.close()


def check_killed_saves(folder):
    """A 64-axis save killed at any moment leaves the old file or the new one, never a mix."""
    path = os.path.join(folder, "killed.zcf")
    old = unconnected_configuration(64).encode()
    write_file(path, old.decode())
    out, _ = finish(client(path, 1, velocity=7))
    assert "saved 1" in out, out
    new = read_bytes(path)
    assert set(axis_velocities(new.decode()).values()) == {"7"}, "the whole save is the new version"
    seen = set()
    for run in range(20):
        write_file(path, old.decode())
        process = client(path, 1, velocity=7)
        assert process.stdout.readline().startswith("loaded 1 64")
        assert process.stdout.readline().startswith("velocities")
        assert process.stdout.readline() == "saving\n"
        time.sleep(random.uniform(0, 0.05))  # the moment of the kill, somewhere in the save
        process.kill()
        process.communicate(timeout=DEADLINE)
        now = read_bytes(path)
        assert now in (old, new), "run %d left a mixed file of %d bytes" % (run, len(now))
        seen.add(now == new)
    print("killed saves left the old file or the new one (new in some: %s)" % (True in seen))


def whole_versions(path, axes, stop, seen):
    """Reads path until stop is set; every read must be one whole version the savers write (every
    axis at one velocity, byte for byte the text that velocity was first read with)."""
    while not stop.is_set():
        text = read_bytes(path).decode(errors="replace")
        velocities = set(axis_velocities(text).values())
        assert len(axis_velocities(text)) == axes and len(velocities) == 1, "a torn read of %d bytes" % len(text)
        assert seen.setdefault(velocities.pop(), text) == text, "a torn read of %d bytes" % len(text)
        seen["reads"] = seen.get("reads", 0) + 1


def check_racing_saves(folder):
    """Two programs saving twenty times each at once, of one session or of two (each with a run-time
    folder of its own): every save is written whole, in turn, and a reader never sees a torn file."""
    for name, sessions, axes in [("one session", False, 64), ("two sessions", True, 16)]:
        path = os.path.join(folder, "raced-%s.zcf" % name.replace(" ", "-"))
        write_file(path, unconnected_configuration(axes))
        runtimes = []
        for i in range(2):
            runtimes.append(os.path.join(folder, "run-%s-%d" % (name.replace(" ", "-"), i)))
            os.mkdir(runtimes[-1], 0o700)
        env = [{"XDG_RUNTIME_DIR": r} for r in runtimes] if sessions else [None, None]
        stop, seen = threading.Event(), {}
        reader = threading.Thread(target=lambda: whole_versions(path, axes, stop, seen), daemon=True)
        reader.start()
        try:
            first, second = client(path, SAVES, velocity=11, env=env[0]), client(path, SAVES, velocity=22, env=env[1])
            # Each program's 64 axes poll their (absent) controllers every millisecond: two of
            # them beside the reader keep two processors busy for a minute under the sanitizers.
            outputs = [finish(process, 4 * DEADLINE) for process in (first, second)]
        finally:
            stop.set()
            reader.join(DEADLINE)
        assert not reader.is_alive()
        # Every save was made whole: no program was told its save failed, none whose save was
        # "correctly saved" lost it to the other's temporary file.
        for out, err in outputs:
            results = [line for line in out.splitlines() if line.startswith("saved")]
            assert results == ["saved 1"] * SAVES, (name, [r for r in results if r != "saved 1"], boxes(err)[:3])
            assert len([b for b in boxes(err) if "correctly saved" in b]) == SAVES, (name, boxes(err)[:3])
        velocities = axis_velocities(read_bytes(path).decode())
        assert len(velocities) == axes and len(set(velocities.values())) == 1, velocities
        assert set(velocities.values()) <= {"11", "22"}, velocities
        assert not [f for f in os.listdir(folder) if f.startswith(os.path.basename(path) + ".")], os.listdir(folder)
        print("%s: %d saves whole, %d reads each one whole version" % (name, 2 * SAVES, seen.get("reads", 0)))


class Lines:
    """The lines of a stream, gathered by a thread, waited for with a deadline."""

    def __init__(self, stream):
        self.lines, self.seen = queue.Queue(), []
        threading.Thread(target=lambda: [self.lines.put(line) for line in stream], daemon=True).start()

    def until(self, *marks):
        """The first line holding one of marks."""
        end = time.monotonic() + DEADLINE
        while True:
            line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            self.seen.append(line)
            if any(mark in line for mark in marks):
                return line


def release(held):
    """Lets a held program go on; its standard output once it has ended."""
    held.stdin.write("\n")
    held.stdin.close()
    out = held.stdout.read()
    held.wait(timeout=DEADLINE)
    return out


def check_a_save_held_in_the_middle(folder):
    """One program's save is held in the middle (its new text written, before it takes the file's
    place) while a program of another session, or another user, saves the file: the second meets
    the first's lock and waits; both saves then end "saved" and whole, in turn."""
    cases = [("another session", None)] + ([("another user", as_other_user_when_root)] if os.geteuid() == 0 else [])
    os.chmod(folder, 0o755)  # (the other user's way in)
    for name, preexec in cases:
        base = os.path.join(folder, "held-" + name.replace(" ", "-"))
        os.mkdir(base)
        os.chmod(base, 0o777)
        path = os.path.join(base, "held.zcf")
        write_file(path, unconnected_configuration(16))
        os.chmod(path, 0o666)
        host, library, tracer = CLIENT, KINETRA, KILL_AT
        if preexec:
            host, library = programs_for_other_user(base)
            if host != CLIENT:
                tracer = os.path.join(os.path.dirname(host), os.path.basename(KILL_AT))
                shutil.copy(KILL_AT, tracer)

        def saver(hold, velocity, runtime, preexec=None, host=CLIENT, library=KINETRA, tracer=KILL_AT):
            os.mkdir(runtime)
            os.chmod(runtime, 0o777)
            return subprocess.Popen([tracer, hold, host, library, path, "1", str(velocity)], cwd=base,
                                    env=headless_env({"ORVEX_MARK_SAVE": "1", "XDG_RUNTIME_DIR": runtime}),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    preexec_fn=preexec)
        first = saver("hold-at-rename", 11, os.path.join(base, "run-first"))
        first_lines = Lines(first.stderr)
        assert "held" in first_lines.until("kill_at_syscall: held", "kill_at_syscall: "), first_lines.seen[-5:]
        second = saver("hold-at-busy-lock", 22, os.path.join(base, "run-second"), preexec, host, library, tracer)
        second_lines = Lines(second.stderr)
        met = second_lines.until("kill_at_syscall: held", "kill_at_syscall: ")
        out = release(first)
        assert "held" in met, "%s: the second save went ahead while the first held the file: %s" % (
            name, second_lines.seen[-5:])
        assert "saved 1" in out, (name, out, first_lines.seen[-5:])
        out = release(second)
        assert "saved 1" in out, (name, out, second_lines.seen[-5:])
        velocities = axis_velocities(read_bytes(path).decode())
        assert len(velocities) == 16 and set(velocities.values()) == {"22"}, (name, set(velocities.values()))
        assert not [f for f in os.listdir(base) if f.startswith("held.zcf.")], os.listdir(base)
        print("%s: its save met the held save's lock, waited, and saved after it" % name)


def check_saves_of_two_users(folder):
    """Two users of a lab PC (each with a run-time folder of its own) save one file in a shared
    folder at once: the other user cannot give a new file the owner, so its saves write the file in
    place; every save of both is written whole, in turn."""
    if os.geteuid() != 0:
        print("two users: skipped (needs root to act as another user)")
        return
    base = os.path.join(folder, "two-users")
    os.mkdir(base)
    os.chmod(folder, 0o755)
    os.chmod(base, 0o777)
    host, library = programs_for_other_user(base)
    path = os.path.join(base, "shared.zcf")
    write_file(path, unconnected_configuration(16))
    os.chmod(path, 0o666)
    runtimes = []
    for i in range(2):
        runtimes.append(os.path.join(base, "run%d" % i))
        os.mkdir(runtimes[-1])
        os.chmod(runtimes[-1], 0o777)
    saves = SAVES // 2
    first = client(path, saves, velocity=11, env={"XDG_RUNTIME_DIR": runtimes[0]})
    second = client(path, saves, velocity=22, env={"XDG_RUNTIME_DIR": runtimes[1]}, preexec=as_other_user_when_root,
                    host=host, library=library, cwd=base)
    for process in (first, second):
        out, err = finish(process)
        results = [line for line in out.splitlines() if line.startswith("saved")]
        assert results == ["saved 1"] * saves, (results, boxes(err)[:3])
    velocities = axis_velocities(read_bytes(path).decode())
    assert len(velocities) == 16 and len(set(velocities.values())) == 1, velocities
    assert not [f for f in os.listdir(base) if f.startswith("shared.zcf.")], os.listdir(base)
    print("two users: %d saves whole (one user's in place)" % (2 * saves))


def initialise_and_close(folder):
    """Kinetra.so's main window started in folder through ctypes, then let go; its stderr."""
    script = (
        "import ctypes, os, sys, _ctypes\n"
        "lib = ctypes.CDLL(os.path.join(os.getcwd(), 'Kinetra.so'), mode=os.RTLD_NOW | os.RTLD_LOCAL)\n"
        "assert lib.QLN_MA_Initialize(0) == 0\n"
        "print('axes', lib.LV_GetCountAxisOfManip(), flush=True)\n"
        "_ctypes.dlclose(lib._handle)\n")
    result = subprocess.run([sys.executable, "-c", script], cwd=folder, env=headless_env({"ORVEX_COM_DIR": os.path.join(folder, "com")}),
                            capture_output=True, text=True, timeout=DEADLINE)
    assert result.returncode == 0, result.stderr[-2000:]
    return result.stdout, result.stderr


def check_copied_run_directory(folder):
    """config.ini names the file relatively: a copy of the directory works on its own copy."""
    rig = kinetra_rig.Rig()
    try:
        write_file(os.path.join(rig.dir, "config.ini"), "[Manipulator]\r\nPath=rig.zcf\r\n")
        copy = os.path.join(folder, "copied run")
        shutil.copytree(rig.dir, copy, symlinks=True)
        original = read_bytes(rig.config)
        out, _ = initialise_and_close(copy)
        assert "axes 2" in out, out
        assert read_bytes(os.path.join(copy, "config.ini")) == b"[Manipulator]\r\nPath=rig.zcf\r\n"
        out, _ = finish(client("rig.zcf", 1, velocity=20, cwd=copy))
        assert "saved 1" in out, out
        assert set(axis_velocities(read_bytes(os.path.join(copy, "rig.zcf")).decode()).values()) == {"20"}
        assert read_bytes(rig.config) == original, "the original run directory's file is untouched"
        assert read_bytes(os.path.join(copy, "config.ini")) == b"[Manipulator]\r\nPath=rig.zcf\r\n"
    finally:
        rig.close()


def check_truncated_file(folder):
    """A file cut in the middle of a line is told once, not by every window that reads it."""
    rig = kinetra_rig.Rig()
    try:
        text = read_bytes(rig.config)
        cut = text.rindex(b"\r\nMaxPosition=") + len(b"\r\nMaxPos")
        with open(rig.config, "wb") as f:
            f.write(text[:cut])
        _, err = initialise_and_close(rig.dir)
        shown = boxes(err)
        assert len(shown) == 1 and "could not be read completely: line" in shown[0], shown
    finally:
        rig.close()


def as_other_user_when_root():
    """Root writes anything: the host runs as another user, for whom the modes hold."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


def programs_for_other_user(folder):
    """The host and the library where the other user can run them: the build's own when it can reach
    them, else copies (a build under a folder only root may enter)."""
    try:
        probe = subprocess.run([CLIENT], preexec_fn=as_other_user_when_root, capture_output=True, timeout=DEADLINE)
        if probe.returncode == 2:
            return CLIENT, KINETRA
    except PermissionError:
        pass
    copy = os.path.join(folder, "programs")
    os.mkdir(copy)
    for name in ("Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"):
        source = os.path.join(RUN, name)
        (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, os.path.join(copy, name))
    shutil.copy(CLIENT, copy)
    for root, dirs, files in os.walk(copy):
        for entry in dirs + files:
            os.chmod(os.path.join(root, entry), 0o755)
    os.chmod(copy, 0o755)
    return os.path.join(copy, os.path.basename(CLIENT)), os.path.join(copy, "Kinetra.so")


def check_unwritable_folder_and_file(folder):
    """A file the program may read but not replace whole (its folder, or the file itself, cannot be
    written) loads whole; its save is refused once, naming what could not be written and why, and
    the file and the folder stay as they were: nothing is rewritten in place where a kill would tear
    it."""
    base = os.path.join(folder, "modes")
    os.mkdir(base)
    os.chmod(folder, 0o755)
    os.chmod(base, 0o777)
    runtime = os.path.join(base, "runtime")  # where a copy of the old text must not go
    os.mkdir(runtime)
    os.chmod(runtime, 0o777)
    cases = [("folder", 0o555, 0o666, "the folder '%s' cannot be written (Permission denied)"),
             ("file", 0o777, 0o444, "'%s' could not be written: Permission denied")]
    host, library = programs_for_other_user(base)
    for name, folder_mode, file_mode, reason in cases:
        locked = os.path.join(base, name)
        os.mkdir(locked)
        path = os.path.join(locked, "axes.zcf")
        write_file(path, unconnected_configuration(3))
        original = read_bytes(path)
        os.chmod(path, file_mode)
        os.chmod(locked, folder_mode)
        try:
            args = [host, library, path, "1", "9"]
            process = subprocess.Popen(args, cwd=base, env=headless_env({"XDG_RUNTIME_DIR": runtime}),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       preexec_fn=as_other_user_when_root)
            out, err = finish(process)
        finally:
            os.chmod(locked, 0o755)
        assert "loaded 1 3" in out and "saved -1" in out, (name, out, err[-2000:])
        shown = boxes(err)
        assert len(shown) == 1, (name, boxes(err))
        expected = reason % (locked if name == "folder" else path)
        assert expected in shown[0] and "Permission denied" in shown[0], (name, expected, shown)
        assert read_bytes(path) == original, name
        assert sorted(os.listdir(locked)) == ["axes.zcf"], (name, os.listdir(locked))
        assert not [f for f in os.listdir(runtime) if f.endswith(".bak")], os.listdir(runtime)
        print("%s that cannot be written: loaded whole, save refused once: %s" % (name, shown[0][:160]))


def main():
    with tempfile.TemporaryDirectory(prefix="config-save-") as folder:
        check_unwritable_file(folder)
        check_unwritable_folder_and_file(folder)
        check_killed_saves(folder)
        check_racing_saves(folder)
        check_a_save_held_in_the_middle(folder)
        check_saves_of_two_users(folder)
        check_copied_run_directory(folder)
        check_truncated_file(folder)
    print("saves are whole or fail with one message; a copied run directory keeps to its own file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
