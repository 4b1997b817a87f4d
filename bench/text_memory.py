#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks what memory a long text leaves behind when the viewer leaves it, in one table.

issue10 runs in an 80x25 pseudo-terminal (bench.py's way) on a folder whose opening text is
short and whose entry A is a 64 MiB text of 80-character lines (in the page cache). From the
menu, reached through the opening text, A is opened, End goes back to the menu, and A is opened
once more:

- Resident memory (VmRSS) in the menu before A and after A and End.
- The peak resident set (VmHWM) of each opening of A, the peak set back to the resident memory
  (/proc/PID/clear_refs) in the menu before each.

  bench/text_memory.py --issue10 build-bench/issue10 [--size-mib 64]
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import (END, ESC, MENU_MARK, VIEWER_MARK, Session, environment,  # noqa: E402
                   markdown_table)

TITLE_PROMPT = "PUSH ANY KEY(batti un tasto)".encode()
MIB = 1 << 20


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    """Sets the peak resident set back to the resident set."""
    with open("/proc/%d/clear_refs" % pid, "w") as refs:
        refs.write("5")


def write_texts(folder, size):
    os.mkdir(folder)
    with open(os.path.join(folder, "00"), "wb") as f:
        f.write(b"Un testo breve, per cominciare.\r\n")
    line = b"x" * 78 + b"\r\n"
    chunk = line * 13_107  # about 1 MiB
    with open(os.path.join(folder, "LETTERE"), "wb") as f:
        while f.tell() < size:
            f.write(chunk[: size - f.tell()])
    with open(os.path.join(folder, "LETTERE"), "rb") as f:
        while f.read(MIB):  # into the page cache
            pass


def measure(binary, folder, quiet):
    session = Session([binary], folder, environment())
    pid = session.process.pid
    session.wait_for(TITLE_PROMPT)
    session.settle(quiet)
    session.update(b" ", quiet, VIEWER_MARK)
    session.update(END, quiet, MENU_MARK)
    figures = {"menu_before": status_kib(pid, "VmRSS")}
    for opening in ("first", "second"):
        reset_peak(pid)
        session.update(b"a", quiet, VIEWER_MARK)
        figures[opening] = status_kib(pid, "VmHWM")
        session.update(END, quiet, MENU_MARK)
        if opening == "first":
            figures["menu_after"] = status_kib(pid, "VmRSS")
    session.finish(ESC)
    return figures


def table(f, size):
    rows = []
    mib = size // MIB
    rows.append(("Resident memory in the menu, before the %d MiB text" % mib, "KiB",
                 "%d" % f["menu_before"], "-", "-"))
    rows.append(("Resident memory in the menu, after the text and End", "KiB",
                 "%d" % f["menu_after"], "<= before + 1024",
                 "yes" if f["menu_after"] <= f["menu_before"] + 1024 else "no"))
    rows.append(("Peak memory, first opening of the text", "KiB", "%d" % f["first"], "-", "-"))
    rows.append(("Peak memory, second opening of the text", "KiB", "%d" % f["second"],
                 "<= 1.05 x the first (%.2f x)" % (f["second"] / f["first"]),
                 "yes" if f["second"] <= 1.05 * f["first"] else "no"))
    return markdown_table(("Measure", "Unit", "issue10", "Goal", "Met"), rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True, help="the issue10 binary")
    parser.add_argument("--size-mib", type=int, default=64, help="the long text's size")
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds of silence that end an update")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="brugnafo-memory-")
    try:
        folder = os.path.join(work, "disco")
        size = args.size_mib * MIB
        write_texts(folder, size)
        print(table(measure(os.path.abspath(args.issue10), folder, args.quiet), size))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
