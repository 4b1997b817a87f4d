#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Key costs of the reader beside less, each taken in the same run, with ratios over several runs.

Both programs run in the same 80x25 pseudo-terminal (TERM=xterm-256color) on the same text of
long lines (bench/bench.py's Session); less runs with -X, as bench.py runs it.

  bench/keys.py --issue10 build-bench/issue10 --issue8 build-bench/issue8 [--runs 5]

Figures, each the reader against less in the same run:
- CPU per Down in the viewer against less's j: the process's time on the CPU, from
  /proc/PID/schedstat (nanoseconds), over many single keys, each sent once the last update is
  over, a key to the reader and one to less in turn, so that both meet the same load.
- 495 Downs in batches of 15 (the key queue) against 495 j in the same batches: the time from
  each batch sent to its last byte, summed, and the bytes written.
- Home after 5 Downs against less's g after 5 j: bytes.
- Quit: Esc in the menu (reached by End from the viewer) against less's q: bytes.
- Exec to the first complete frame (the title screen; less: its first page), both editions.
- The stripped binary of each edition against less's.
For each figure the ratio reader / less is printed as the minimum, median and maximum over the runs.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import (DOWN, END, ESC, MENU_MARK, Less, Reader, Session,  # noqa: E402
                   environment, long_lines_text, markdown_table, median)

HOME = b"\x1b[H"


def cpu_ns(session):
    with open("/proc/%d/schedstat" % session.process.pid) as f:
        return int(f.read().split()[0])


def cpu_per_key(sessions, count, quiet):
    """The CPU per key of each (session, key), the keys sent in turn so both share the load."""
    before = [cpu_ns(session) for session, _ in sessions]
    for _ in range(count):
        for session, key in sessions:
            session.update(key, quiet)
    return [(cpu_ns(session) - b) / count / 1000.0  # microseconds
            for (session, _), b in zip(sessions, before)]


def quit_bytes(session, key, quiet):
    start = len(session.output)
    os.write(session.master, key)
    session.settle(quiet)  # what it writes on its way out, read before it is gone
    session.finish()
    return len(session.output) - start


def batches(session, key, total, size, quiet):
    seconds, written = 0.0, 0
    for _ in range(total // size):
        n, t = session.update(key * size, quiet)
        seconds += t
        written += n
    return seconds * 1000.0, written


def one_run(args, folder):
    r, l = {}, {}
    # The reader: the key costs in the viewer, Home after 5 Downs, then Quit from the menu.
    reader = Reader(args.issue10, folder, args.quiet)
    session = reader.start()
    reader.to_viewer()
    less = Less(args.less, folder, args.quiet)
    less_session = less.start()
    r["cpu_down"], l["cpu_down"] = cpu_per_key([(session, DOWN), (less_session, b"j")],
                                               args.keys, args.quick)
    less_session.finish(b"q")
    session.update(HOME, args.quiet)
    for _ in range(5):
        session.update(DOWN, args.quiet)
    r["home"] = session.update(HOME, args.quiet)[0]
    r["batch_ms"], r["batch_bytes"] = batches(session, DOWN, 495, 15, args.quiet)
    session.update(END, args.quiet, MENU_MARK)
    r["quit"] = quit_bytes(session, ESC, args.quiet)

    less = Less(args.less, folder, args.quiet)
    session = less.start()
    session.update(b"g", args.quiet)
    for _ in range(5):
        session.update(b"j", args.quiet)
    l["home"] = session.update(b"g", args.quiet)[0]
    l["batch_ms"], l["batch_bytes"] = batches(session, b"j", 495, 15, args.quiet)
    l["quit"] = quit_bytes(session, b"q", args.quiet)

    # Exec to the first complete frame.
    for name, binary in (("issue10", args.issue10), ("issue8", args.issue8)):
        session = Session([binary], folder, environment())
        session._read(10)
        session.settle(args.quiet)
        r["exec_" + name] = (session.last_byte_at - session.started) * 1000.0
        session.finish(b" " + END + ESC)
    less = Less(args.less, folder, args.quiet)
    session = less.start()
    l["exec"] = (session.last_byte_at - session.started) * 1000.0
    less.finish()
    l["exec_issue10"] = l["exec_issue8"] = l["exec"]
    return r, l


def stripped_size(binary, work):
    copy = os.path.join(work, os.path.basename(binary) + ".stripped")
    subprocess.run(["strip", "-o", copy, binary], check=True)
    return os.path.getsize(copy)


FIGURES = (
    ("cpu_down", "CPU per Down in the viewer (less: j)", "us", "%.0f", 1.2),
    ("batch_ms", "495 Downs in batches of 15: time (less: j)", "ms", "%.1f", 1.2),
    ("batch_bytes", "495 Downs in batches of 15: bytes (less: j)", "bytes", "%d", None),
    ("home", "Home after 5 Downs (less: g after 5 j)", "bytes", "%d", None),
    ("quit", "Quit: Esc in the menu (less: q)", "bytes", "%d", None),
    ("exec_issue10", "Exec to first frame, issue10 (less: first page)", "ms", "%.1f", 1.5),
    ("exec_issue8", "Exec to first frame, issue8 (less: first page)", "ms", "%.1f", 1.5),
)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True)
    parser.add_argument("--issue8", required=True)
    parser.add_argument("--less", default=shutil.which("less") or "/usr/bin/less")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=200, help="single keys per CPU figure")
    parser.add_argument("--quiet", type=float, default=0.15,
                        help="seconds of silence that end an update")
    parser.add_argument("--quick", type=float, default=0.02,
                        help="seconds of silence that end a single key's update (CPU figure)")
    parser.add_argument("--verbose", action="store_true", help="print every run's figures")
    args = parser.parse_args()
    args.issue10, args.issue8 = os.path.abspath(args.issue10), os.path.abspath(args.issue8)

    work = tempfile.mkdtemp(prefix="brugnafo-keys-")
    try:
        folder = os.path.join(work, "long")
        os.mkdir(folder)
        with open(os.path.join(folder, "00"), "wb") as f:
            f.write(long_lines_text())
        runs = [one_run(args, folder) for _ in range(args.runs)]
        if args.verbose:
            for r, l in runs:
                print(r, l)
        rows = []
        for key, name, unit, form, goal in FIGURES:
            ratios = sorted(r[key] / l[key] if l[key] else float("inf") for r, l in runs)
            mine = median([r[key] for r, _ in runs])
            theirs = median([l[key] for _, l in runs])
            ratio = "%.2f / %.2f / %.2f" % (ratios[0], median(ratios), ratios[-1])
            met = "-" if goal is None else ("yes" if median(ratios) <= goal else "no")
            rows.append((name, unit, form % mine, form % theirs, ratio,
                         "-" if goal is None else "<= %.1fx less" % goal, met))
        sizes = {name: stripped_size(binary, work)
                 for name, binary in (("issue10", args.issue10), ("issue8", args.issue8),
                                      ("less", args.less))}
        for name in ("issue10", "issue8"):
            rows.append(("Stripped binary, %s" % name, "KiB", "%.0f" % (sizes[name] / 1024),
                         "%.0f" % (sizes["less"] / 1024),
                         "%.2f" % (sizes[name] / sizes["less"]), "-", "-"))
        header = ("Measure", "Unit", "reader", "less", "ratio min / median / max", "Goal", "Met")
        print("%d runs, %d single keys per CPU figure" % (args.runs, args.keys))
        print(markdown_table(header, rows))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
