#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks the readers' start beside less's, on a folder disk and on an image disk, in one table.

Each start runs in an 80x25 pseudo-terminal (bench.py's way), the readers' and less's taken in
turn, in one run of this script; less shows the disk's opening text "00" (-X, as the reader
keeps the screen) from the folder. The time starts in the child process just before its exec,
so the fork is not counted for either program.

- Exec to first byte, and exec to the complete first screen: the title screen, its last byte
  (less: its first page), the median of the runs.
- Shared libraries mapped once the screen is complete (/proc/PID/maps; the vDSO not counted).
- The dynamic loader's work at start (LD_DEBUG=statistics, written to a file): relocations and
  cycles.
- Resident memory (VmRSS) once the screen is complete.
- The start under an 8 MiB address space (prlimit --as=8388608): the title, the reader's own
  out-of-memory report with status 1, or the dynamic loader's failure (status 127).

  bench/startup.py --issue10 build-bench/issue10 --issue8 build-bench/issue8 [--runs 21]
"""

import argparse
import fcntl
import glob
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import (COLUMNS, END, ESC, ROWS, Session, environment,  # noqa: E402
                   markdown_table, median)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROMPTS = {"issue10": "PUSH ANY KEY(batti un tasto)".encode(),
           "issue8": "[Batti un tasto]".encode()}
OUT_OF_MEMORY = b"Out of memory"
REPORT_KEY = b"Hit any key to return to system"
ADDRESS_LIMIT = 8388608


class TimedSession(Session):
    """A Session whose start is taken in the child just before its exec."""

    def __init__(self, argv, cwd, env):  # noqa: super().__init__ is not called: it would spawn
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        stamp_read, stamp_write = os.pipe()

        def before_exec():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            os.write(stamp_write, struct.pack("d", time.monotonic()))

        self.process = subprocess.Popen(
            argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True, preexec_fn=before_exec)
        os.close(slave)
        os.close(stamp_write)
        self.started = struct.unpack("d", os.read(stamp_read, 8))[0]
        os.close(stamp_read)
        self.master = master
        self.output = bytearray()
        self.last_byte_at = self.started
        self.first_byte_at = None
        self.rusage = None

    def _read(self, timeout):
        got = Session._read(self, timeout)
        if got and self.first_byte_at is None:
            self.first_byte_at = self.last_byte_at
        return got

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def libraries(self):
        """The shared objects mapped, by path."""
        paths = set()
        with open("/proc/%d/maps" % self.process.pid) as maps:
            for line in maps:
                fields = line.split(None, 5)
                if len(fields) == 6 and ".so" in os.path.basename(fields[5].strip()):
                    paths.add(fields[5].strip())
        return paths


def one_start(argv, cwd, env, mark, quiet):
    """Times, libraries and memory of one start to its complete first screen."""
    session = TimedSession(argv, cwd, env)
    if mark is None:
        session._read(10)
    else:
        session.wait_for(mark)
    session.settle(quiet)
    figures = {
        "first": (session.first_byte_at - session.started) * 1000,
        "complete": (session.last_byte_at - session.started) * 1000,
        "libraries": len(session.libraries()),
        "resident": session.resident_kib(),
    }
    session.finish(b"q" if mark is None else b" " + END + ESC)
    return figures


def loader_work(argv, cwd, env, mark, quiet, work):
    """Relocations and cycles of the dynamic loader at start, from LD_DEBUG=statistics."""
    out = os.path.join(work, "ld-statistics")
    for old in glob.glob(out + ".*"):
        os.remove(old)
    env = dict(env, LD_DEBUG="statistics", LD_DEBUG_OUTPUT=out)
    session = TimedSession(argv, cwd, env)
    if mark is None:
        session._read(10)
    else:
        session.wait_for(mark)
    session.settle(quiet)
    session.finish(b"q" if mark is None else b" " + END + ESC)
    text = "".join(open(path).read() for path in glob.glob(out + ".*"))
    relocations = re.search(r" number of relocations: (\d+)", text)
    cycles = re.search(r"total startup time in dynamic loader: (\d+)", text)
    return int(relocations.group(1)), int(cycles.group(1))


def wait_exit(session, seconds):
    """The exit status once the process ends within `seconds` (reading its output meanwhile),
    else None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pid, raw, _ = os.wait4(session.process.pid, os.WNOHANG)
        if pid:
            return os.waitstatus_to_exitcode(raw)
        session._read(0.05)
    return None


def limited_start(binary, disk, cwd, env, mark):
    """How the reader starts under an 8 MiB address space."""
    session = TimedSession(["prlimit", "--as=%d" % ADDRESS_LIMIT, binary, disk], cwd, env)
    status = None
    deadline = time.monotonic() + 10
    while status is None and time.monotonic() < deadline:
        if mark in session.output or REPORT_KEY in session.output:
            break
        status = wait_exit(session, 0.1)
    session.settle(0.2)
    ran = mark in session.output
    if status is None:
        os.write(session.master, b" " + END + ESC if ran else b"x")  # the end, or the report's key
        status = wait_exit(session, 5)
    if status is None:
        session.process.kill()
        os.wait4(session.process.pid, 0)
    os.close(session.master)
    if ran:
        return "runs"
    if status == 127:
        return "the loader failed (status 127)"
    return ("out of memory, status %s" if OUT_OF_MEMORY in session.output else "status %s") % status


def make_disks(work, edition):
    folder = os.path.join(work, edition)
    shutil.copytree(os.path.join(ROOT, "disks", edition), folder)
    image = os.path.join(work, edition + ".img")
    subprocess.run(["mkfs.fat", "-C", "-n", "BRUGNAFO", image, "1440"], check=True,
                   stdout=subprocess.DEVNULL)
    names = sorted(os.listdir(folder))
    subprocess.run(["mcopy", "-i", image] + [os.path.join(folder, n) for n in names] + ["::/"],
                   check=True)
    return folder, image


def measure(args, work):
    env = environment()
    readers = {"issue10": args.issue10, "issue8": args.issue8}
    starts = {}
    disks = {}
    for edition in readers:
        disks[edition] = make_disks(work, edition)
    kinds = [(edition, kind) for edition in readers for kind in ("folder", "image")]
    for key in kinds + [("less", edition) for edition in readers]:
        starts[key] = []
    for _ in range(args.runs):
        for edition, binary in readers.items():
            folder, image = disks[edition]
            for kind, disk in (("folder", folder), ("image", image)):
                starts[(edition, kind)].append(
                    one_start([binary, disk], work, env, PROMPTS[edition], args.quiet))
            starts[("less", edition)].append(
                one_start([args.less, "-X", "00"], folder, env, None, args.quiet))
    results = {}
    for key, runs in starts.items():
        results[key] = {name: median([run[name] for run in runs]) for name in runs[0]}
        results[key]["edition"] = key[0] if key[0] != "less" else key[1]
    for edition, binary in readers.items():
        folder, image = disks[edition]
        for kind, disk in (("folder", folder), ("image", image)):
            results[(edition, kind)]["loader"] = loader_work(
                [binary, disk], work, env, PROMPTS[edition], args.quiet, work)
            results[(edition, kind)]["limited"] = limited_start(
                binary, disk, work, env, PROMPTS[edition])
        results[("less", edition)]["loader"] = loader_work(
            [args.less, "-X", "00"], folder, env, None, args.quiet, work)
    return results


def table(results):
    columns = [(edition, kind) for edition in ("issue10", "issue8") for kind in ("folder", "image")]
    lesses = (results[("less", "issue10")], results[("less", "issue8")])
    rows = []

    def row(measure, unit, figure, less_figure, goal="-", met=None):
        """`less_figure` is shown for less on issue10's opening text / on issue8's."""
        values = [figure(results[c]) for c in columns]
        less_figure = " / ".join(less_figure(less) for less in lesses) if less_figure else "-"
        verdict = "-" if met is None else ("yes" if all(met(results[c], c) for c in columns)
                                           else "no")
        rows.append((measure, unit, *values, less_figure, goal, verdict))

    def ratio(r, edition):
        return r["complete"] / results[("less", edition)]["complete"]

    row("Exec to first byte", "ms", lambda r: "%.2f" % r["first"], lambda r: "%.2f" % r["first"])
    row("Exec to the complete title screen (less: first page)", "ms",
        lambda r: "%.2f" % r["complete"], lambda r: "%.2f" % r["complete"])
    row("... over less's first page on the same text", "x",
        lambda r: "%.2f" % (r["complete"] / results[("less", r["edition"])]["complete"]), None,
        "<= 1.1 on a folder", lambda r, c: c[1] != "folder" or ratio(r, c[0]) <= 1.1)
    row("Shared libraries mapped", "files", lambda r: "%d" % r["libraries"],
        lambda r: "%d" % r["libraries"], "<= 7", lambda r, c: r["libraries"] <= 7)
    row("Relocations at start (LD_DEBUG=statistics)", "count", lambda r: "%d" % r["loader"][0],
        lambda r: "%d" % r["loader"][0])
    row("Dynamic loader at start (LD_DEBUG=statistics)", "cycles",
        lambda r: "%.3g" % r["loader"][1], lambda r: "%.3g" % r["loader"][1])
    row("Resident memory at the title (less: first page)", "KiB", lambda r: "%d" % r["resident"],
        lambda r: "%d" % r["resident"])
    row("prlimit --as=%d" % ADDRESS_LIMIT, "-", lambda r: r["limited"], None,
        "runs, or out of memory, status 1",
        lambda r, c: r["limited"] in ("runs", "out of memory, status 1"))
    header = ("Measure", "Unit", "issue10 folder", "issue10 image", "issue8 folder",
              "issue8 image", "less (issue10's text / issue8's)", "Goal", "Met")
    return markdown_table(header, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True, help="the issue10 binary")
    parser.add_argument("--issue8", required=True, help="the issue8 binary")
    parser.add_argument("--less", default=shutil.which("less") or "/usr/bin/less")
    parser.add_argument("--runs", type=int, default=21, help="starts of each (the median)")
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds of silence that end a screen")
    args = parser.parse_args()
    args.issue10, args.issue8 = os.path.abspath(args.issue10), os.path.abspath(args.issue8)
    work = tempfile.mkdtemp(prefix="brugnafo-start-")
    try:
        print(table(measure(args, work)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
