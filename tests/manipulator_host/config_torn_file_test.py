#!/usr/bin/python3
"""A configuration file with two names in two folders, torn by a save that rewrote it in place and
was killed in the middle, as fresh programs of the object interface meet it: a load through either
name reads the whole copy the save kept, says so once (or refuses the file, naming the copy, where
that is gone), and never waits on a save held in the middle longer than a load through the saved
name does; the next save, changed or not, writes the file whole
(its torn text kept with the file's mode, the copy gone) and is told as a success; a copy left
identical to the file goes with the load that finds it, and a file changed since its copy was taken
(an edit, a backup put back by copy or by rename) is what loads."""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

import config_save_outside_test as outside

KILL_AT = os.environ["ORVEX_KILL_AT_SYSCALL"]
AXES = 6
UNFINISHED = "may be incomplete: a save that rewrote it in place did not finish"
# Where the last kill that tore the file, or left its copy, fell: the next search starts a little
# before it (a save's calls vary by a few from run to run).
found = {"torn": 1, "copy": 1}


class Files:
    """m.zcf in one folder, its second name second.zcf in another, and what the program writes of them."""

    def __init__(self, base, name):
        self.folder = os.path.join(base, name)
        self.other = os.path.join(base, name + "-elsewhere")
        self.path = os.path.join(self.folder, "m.zcf")
        self.second = os.path.join(self.other, "second.zcf")
        self.copy = self.path + ".previous"
        os.mkdir(self.folder)
        os.mkdir(self.other)

    def reset(self, text):
        for folder in (self.folder, self.other):
            for entry in os.listdir(folder):
                os.unlink(os.path.join(folder, entry))
        with open(self.path, "wb") as f:
            f.write(text)
        os.chmod(self.path, 0o644)
        os.link(self.path, self.second)

    def beside(self):
        return sorted(e for e in os.listdir(self.folder) + os.listdir(self.other) if e != "config.ini")


def velocities(out):
    return re.search(r"^velocities (.*)$", out, re.M).group(1).split()


def run(path, saves=0, velocity=None):
    """A fresh program's load (and saves) through path: its output and its boxes."""
    out, err = outside.finish(outside.client(path, saves, velocity=velocity))
    assert "loaded 1 %d" % AXES in out, (out, err[-2000:])
    return out, outside.boxes(err)


def save_killed(files, point):
    """The in-place save of m.zcf (every velocity 7) killed at point; the file as it is left."""
    result = subprocess.run([KILL_AT, point, outside.CLIENT, outside.KINETRA, files.path, "1", "7"],
                            cwd=files.folder, env=outside.headless_env({"ORVEX_MARK_SAVE": "1"}),
                            capture_output=True, text=True, timeout=outside.DEADLINE)
    assert "kill_at_syscall:" in result.stderr and "(no mark)" not in result.stderr, result.stderr[-2000:]
    return outside.read_bytes(files.path), result.stderr


def tear(files, old, new):
    """m.zcf torn by its save killed in the middle (of its write, where a kill lands there), its
    whole copy beside it."""
    for point in list(range(max(1, found["torn"] - 5), 400)) + list(range(1, found["torn"] - 5)):
        files.reset(old)
        now, told = save_killed(files, "%dh" % point)
        if now not in (old, new):
            assert os.path.exists(files.copy), files.beside()
            found["torn"] = point
            return now
    raise AssertionError("no kill tore the file")


def keep_identical_copy(files, old):
    """m.zcf's save killed after its copy was kept, before a byte of the file changed."""
    for point in list(range(max(1, found["copy"] - 5), 400)) + list(range(1, found["copy"] - 5)):
        files.reset(old)
        now, told = save_killed(files, str(point))
        if now == old and os.path.exists(files.copy):
            found["copy"] = point
            return
    raise AssertionError("no kill left the copy")


def check_torn(base, old, new):
    """Items of a torn file: the load through either name, and the save after it through either."""
    for through in ("the saved name", "the second name in another folder"):
        files = Files(base, "torn-" + through.split()[1])
        torn = tear(files, old, new)
        name = files.path if through == "the saved name" else files.second
        out, shown = run(name)
        assert velocities(out) == velocities_of(old), (through, velocities(out))
        assert shown == ["[MessageBox] Error: The file '%s' %s. Its previous content, kept in '%s', was read instead; "
                         "'%s' was left as it is." % (name, UNFINISHED, files.copy, name)], (through, shown)
        assert outside.read_bytes(files.path) == torn, "the load changed the file"

        # The save after it, with nothing changed: the file whole, its torn text kept, the copy gone,
        # told in the one box of a save that succeeded.
        out, shown = run(name, saves=1)
        assert "saved 1" in out, (through, out, shown)
        assert outside.read_bytes(files.path) == old and outside.read_bytes(files.second) == old, through
        kept = os.path.realpath(name) + ".bak"
        assert outside.read_bytes(kept) == torn, through
        assert stat.S_IMODE(os.stat(kept).st_mode) == 0o644, (through, oct(os.stat(kept).st_mode))
        assert not os.path.exists(files.copy), (through, files.beside())
        saved = [b for b in shown if "Settings are correctly saved" in b]
        assert len(saved) == 1 and saved[0].startswith("[MessageBox] Information:"), (through, shown)
        assert ("It was rewritten from its previous content, kept in '%s', and what it held was kept in '%s'."
                % (files.copy, kept)) in saved[0], (through, saved)
        assert len(shown) == 2, (through, shown)  # the load's, the save's

        # Both names hold it whole: loads through either say nothing of it.
        for again in (files.path, files.second):
            out, shown = run(again)
            assert velocities(out) == velocities_of(old) and shown == [], (through, again, shown)
        print("torn, through %s: loaded from the copy, said once; the save made it whole" % through)


def check_copy_lost(base, old, new):
    """A torn file whose copy is gone (removed as a leftover) is refused, naming the copy, and never
    saved: its defaults would take the place of the configuration."""
    files = Files(base, "lost")
    torn = tear(files, old, new)
    os.unlink(files.copy)
    out, err = outside.finish(outside.client(files.second, 1, velocity=9))
    assert "loaded -1 0" in out and "saved -1" in out, (out, err[-2000:])
    shown = outside.boxes(err)
    why = ("the file '%s' %s, and its previous content could not be read from '%s' (No such file or directory)"
           % (files.second, UNFINISHED, files.copy))
    assert len(shown) == 2, shown
    assert "The" + why[3:] in shown[0] and "is not loaded" in shown[0], shown
    assert ("Occurred problem with saved settings: %s; it was left as it is" % why) in shown[1], shown
    assert outside.read_bytes(files.path) == torn
    print("torn, its copy gone: refused, naming the copy; not saved")


def check_held(base, old):
    """A load through the second name while m.zcf's save is held in the middle of its in-place write
    ends before the save is let go, as one through the saved name does, reading the old text."""
    files = Files(base, "held")
    files.reset(old)
    saver = subprocess.Popen([KILL_AT, "hold-at-write-guard", outside.CLIENT, outside.KINETRA, files.path, "1", "7"],
                             cwd=files.folder, env=outside.headless_env({"ORVEX_MARK_SAVE": "1"}),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = outside.Lines(saver.stderr)
    try:
        assert "held" in lines.until("kill_at_syscall: held", "kill_at_syscall: "), lines.seen[-5:]
        for name in (files.path, files.second):
            loader = outside.client(name, 0)
            try:
                out, err = loader.communicate(timeout=outside.DEADLINE)
            except subprocess.TimeoutExpired:
                loader.kill()
                loader.communicate()
                raise AssertionError("the load through %s waited for the held save" % name)
            assert loader.returncode == 0 and velocities(out) == velocities_of(old), (name, out, err[-2000:])
            assert saver.poll() is None, "the save ended: it was not held"
    finally:
        out = outside.release(saver)
    assert "saved 1" in out, (out, lines.seen[-5:])
    print("held save: loads through both names ended while it was held")


def check_changed_since(base, old, new):
    """A copy identical to the file goes with the load that finds it; a file changed since its copy
    was taken, by an edit or a backup put back, is what loads, without a word, and the next save
    removes the copy."""
    files = Files(base, "identical")
    keep_identical_copy(files, old)
    out, shown = run(files.path)
    assert shown == [] and not os.path.exists(files.copy), (shown, files.beside())
    print("a copy identical to the file: removed by the load that found it")

    at = old.index(b"\r\nVelocity=1.75\r\n")
    edited = old[:at] + b"\r\nVelocity=3.33\r\n" + old[at + len(b"\r\nVelocity=1.75\r\n"):]
    files = Files(base, "changed")
    for how in ("an edit, or a backup put back by copy (in place)", "a backup put back by rename",
                "an edit beside a copy identical to what the file held"):
        # (a copy left before the file was marked is found beside the saved name only)
        name = files.second
        if how.startswith("an edit beside"):
            keep_identical_copy(files, old)
            name = files.path
        else:
            tear(files, old, new)
        if how == "a backup put back by rename":
            backup = os.path.join(files.folder, "backup.zcf")
            with open(backup, "wb") as f:
                f.write(edited)
            os.rename(backup, files.path)
            name = files.path  # (the second name keeps the torn file)
        else:
            with open(files.path, "r+b") as f:  # as an editor, or cp, writes it
                f.write(edited)
                f.truncate(len(edited))
        out, shown = run(name)
        assert velocities(out)[3] == "3.33" and shown == [], (how, velocities(out), shown)
        out, shown = run(name, saves=1)
        assert "saved 1" in out and velocities(out)[3] == "3.33", (how, out)
        assert not os.path.exists(files.copy) and not [e for e in files.beside() if ".bak" in e], (how, files.beside())
        assert shown == ["[MessageBox] Information: Settings are correctly saved in file: %s" % name], (how, shown)
        print("%s: loaded, without a word; the save removed the copy" % how)


def velocities_of(text):
    return list(outside.axis_velocities(text.decode()).values())


def main():
    with tempfile.TemporaryDirectory(prefix="config-torn-") as base:
        # The configuration as the program writes it (a save of nothing changed gives its own text),
        # the velocities of its axes 1, 1.25, 1.5, ...; and what the save killed below writes.
        path = os.path.join(base, "written.zcf")
        text = outside.unconnected_configuration(AXES)
        for i in range(AXES):
            text = text.replace("\nVelocity=1\n", "\nVelocity=%g\r\n" % (1 + 0.25 * i), 1)
        outside.write_file(path, text)
        out, shown = run(path, saves=1)
        assert "saved 1" in out, (out, shown)
        old = outside.read_bytes(path)
        run(path, saves=1, velocity=7)
        new = outside.read_bytes(path)
        assert velocities_of(old)[3] == "1.75" and set(velocities_of(new)) == {"7"}, (old, new)
        check_torn(base, old, new)
        check_copy_lost(base, old, new)
        check_held(base, old)
        check_changed_since(base, old, new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
