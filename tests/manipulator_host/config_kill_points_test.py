#!/usr/bin/python3
"""The object interface's save of a configuration file that must be written in place (a file with
a second name; one of another user's in a shared folder, when run as root), killed before each of
its system calls in turn and in the middle of each write, as a program outside meets it: the next
LoadConfiguration of a fresh program loads the old or the new configuration whole, and says so,
naming the file and the copy it read, when the file on disk is not what it loaded; a save after
that makes the file whole again, keeps what the file held, and tells where."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import config_save_outside_test as outside

KILL_AT = os.environ["ORVEX_KILL_AT_SYSCALL"]
OLD, NEW = "1", "7"  # every axis's velocity before and after the save
AXES = 3


class Saver:
    """The program that saves, and the tracer that kills it: as this user, or as another."""

    def __init__(self, folder, other_user):
        self.runtime = os.path.join(folder, "run")
        os.mkdir(self.runtime)
        os.chmod(self.runtime, 0o777)
        self.tracer, self.host, self.library, self.preexec = KILL_AT, outside.CLIENT, outside.KINETRA, None
        if other_user:
            self.host, self.library = outside.programs_for_other_user(folder)
            if self.host != outside.CLIENT:  # copies where the other user reaches them
                self.tracer = os.path.join(os.path.dirname(self.host), os.path.basename(KILL_AT))
                shutil.copy(KILL_AT, self.tracer)
                os.chmod(self.tracer, 0o755)
            self.preexec = outside.as_other_user_when_root

    def save(self, path, point):
        """One save, killed before its system call number point (0: not killed); (tracer's line, stdout)."""
        args = [self.tracer, str(point), self.host, self.library, path, "1", NEW]
        result = subprocess.run(args, cwd=os.path.dirname(path),
                                env=outside.headless_env({"ORVEX_MARK_SAVE": "1", "XDG_RUNTIME_DIR": self.runtime}),
                                capture_output=True, text=True, timeout=outside.DEADLINE, preexec_fn=self.preexec)
        # (a kill in the middle of a write to standard error leaves the tracer's line behind a cut one)
        line = [l[l.index("kill_at_syscall:"):] for l in result.stderr.splitlines() if "kill_at_syscall:" in l]
        assert line and "(no mark)" not in line[0], result.stderr[-2000:]
        return line[0], result.stdout


def load(path, saves=0, velocity=None):
    """A fresh program's LoadConfiguration (and saves): the velocities it loaded and its boxes."""
    out, err = outside.finish(outside.client(path, saves, velocity=velocity))
    assert "loaded 1 %d" % AXES in out, out
    velocities = set(re.search(r"^velocities (.*)$", out, re.M).group(1).split())
    return velocities, outside.boxes(err), out


def prepare(folder, original, other_user):
    """The file's folder as before the save: the old file, with a second name, or as root's in a
    shared folder."""
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    path = os.path.join(folder, "axes.zcf")
    with open(path, "wb") as f:
        f.write(original)
    os.chmod(path, 0o666)
    if not other_user:
        os.link(path, os.path.join(folder, "second-name.zcf"))
    return path


def sweep(base, name, other_user):
    """Every kill point of one kind of in-place save; returns (points between calls, points in the
    middle of a write, torn files, copies read, loads)."""
    folder = os.path.join(base, name)
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    saver = Saver(folder, other_user)
    work = os.path.join(folder, "work")
    original = outside.unconnected_configuration(AXES).encode()

    # The save let run: what it writes.
    path = prepare(work, original, other_user)
    line, out = saver.save(path, 0)
    assert "saved 1" in out, (line, out)
    new = outside.read_bytes(path)
    assert set(outside.axis_velocities(new.decode()).values()) == {NEW}
    assert not other_user or os.stat(path).st_uid == 0, "written in place: the owner stays"
    copy = os.path.realpath(path) + ".previous"
    points, middles, torn, copies, loads = 0, 0, 0, 0, 0
    kept_checked = False
    def check(point, disk):
        """A fresh program's load after the kill at point; the save after it, the first time it read the copy."""
        nonlocal torn, copies, loads, kept_checked
        if disk not in (original, new):
            torn += 1
        if disk == original and not os.path.exists(copy):
            return  # killed before it changed anything: the old file alone
        loads += 1
        velocities, shown, _ = load(path)
        assert velocities in ({OLD}, {NEW}), "point %s: loaded %s" % (point, velocities)
        loaded = original if velocities == {OLD} else new
        about_file = [b for b in shown if "axes.zcf" in b]
        if disk == loaded:
            assert about_file == [], (point, about_file)
            return
        copies += 1
        assert outside.read_bytes(path) == disk, "the load changed the file"
        assert len(about_file) == 1, (point, shown)
        assert ("may be incomplete: a save that rewrote it in place did not finish. Its previous content, "
                "kept in '%s', was read instead; '%s' was left as it is." % (copy, path)) in about_file[0], about_file
        if not kept_checked:
            # The save after: the file whole with what was loaded and changed, what it held kept.
            kept_checked = True
            velocities, shown, out = load(path, saves=1, velocity=9)
            assert "saved 1" in out, (out, shown)
            assert set(outside.axis_velocities(outside.read_bytes(path).decode()).values()) == {"9"}
            assert outside.read_bytes(path + ".bak") == disk
            assert not os.path.exists(copy)
            assert [b for b in shown if "what it held was kept in '%s.bak'" % path in b], shown

    for point in range(1, 10000):
        prepare(work, original, other_user)
        line, _ = saver.save(path, point)
        if "killed at" not in line:  # the save ended before this point: every point was tried
            assert outside.read_bytes(path) == new
            break
        points += 1
        check(point, outside.read_bytes(path))
        if "(a write)" in line:  # and killed in the middle of that write
            prepare(work, original, other_user)
            line, _ = saver.save(path, "%dh" % point)
            if "in the middle" in line:
                middles += 1
                check("%d (in the middle)" % point, outside.read_bytes(path))
    assert points > 20, "the sweep did not reach the save (%d points)" % points
    assert torn > 0 and copies > 0 and kept_checked, (points, torn, copies)
    return points, middles, torn, copies, loads


def main():
    kinds = [("second name", False)] + ([("another user's", True)] if os.geteuid() == 0 else [])
    with tempfile.TemporaryDirectory(prefix="config-kill-") as base:
        os.chmod(base, 0o755)
        with ThreadPoolExecutor(max_workers=len(kinds)) as pool:
            results = list(pool.map(lambda kind: sweep(base, kind[0].replace(" ", "-").replace("'", ""), kind[1]),
                                    kinds))
    for (name, _), (points, middles, torn, copies, loads) in zip(kinds, results):
        print("%s: %d kill points between calls and %d in the middle of a write; %d left the file torn; of %d "
              "loads after a kill that changed a file, %d read the copy and said so; every load whole"
              % (name, points, middles, torn, loads, copies))
    if os.geteuid() != 0:
        print("another user's file: skipped (needs root to act as another user)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
