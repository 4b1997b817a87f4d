#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks the real readers loading long texts in a pseudo-terminal, in one table.

The reader reads a text whole into memory and closes it before it shows the first page. Each
figure is taken in one run of this script, on texts written to a temporary folder (in the page
cache):

- Load to first page: time from the key that leaves the title screen to the last byte of the
  first page, for a 10 KB text, a 1.4 MB text (a full 1.44 MB floppy, 1,457,664 bytes) and a
  64 MiB text of 80-character lines (the median of a few runs each, taken in turn).
- Peak memory (VmHWM) on the first page of the 10 KB and of the 64 MiB text, against the 64 MiB.
- First page of one line followed by 64 MiB of real NUL bytes (which the line rule drops),
  against the 64 MiB text's.
- Time per Down, averaged over blocks of 1,000 Downs, at line 1 and at line 100,000 of the
  64 MiB text. Keys go in batches of at most 15 (the reader's key queue), each batch sent once
  the row that the last one brought in has arrived.
- P (issue8) on texts of 1,000 and 100,000 display lines printed to a file: the peak memory
  after P against that on the first page of the same text, and the printed bytes against the
  header, the lines, a page break after every 64 and the closing page break.

  bench/long_texts.py --issue10 build-bench/issue10 --issue8 build-bench/issue8
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import (DOWN, END, ESC, VIEWER_MARK, Session, environment,  # noqa: E402
                   markdown_table, median)

PROMPTS = {"issue10": "PUSH ANY KEY(batti un tasto)".encode(),
           "issue8": "[Batti un tasto]".encode()}
MIB = 1 << 20
BIG = 64 * MIB
FLOPPY = 1_457_664  # a 1.44 MB floppy's data area: 2,847 clusters of 512 bytes
KEY_QUEUE = 15
FAR_LINE = 100_000


def tag(n):
    """Seven CP437 bytes naming n: digit d of n is the byte for d and n % 16, so no column of it
    matches any of the 15 lines before, and the renderer writes it whole whenever it shows."""
    out = bytearray()
    for digit in b"%07d" % n:
        k = (n % 16) * 10 + digit - ord("0")
        out.append(0x21 + k if k < 94 else 0x22 + k)  # 0x7F left out
    return bytes(out)


def shown(data):
    """The bytes the terminal gets for CP437 text."""
    return data.decode("cp437").encode("utf-8")


def numbered_line(n, width=80):
    """A display line that names its number."""
    head = tag(n) + b"-"
    return head + b"x" * (width - len(head))


def write_long_text(path, size=BIG, unique=FAR_LINE + 5_000):
    """Lines of 80 characters up to `size` bytes; the first `unique` ones carry their numbers."""
    with open(path, "wb") as f:
        f.write(b"".join(numbered_line(n) + b"\r\n" for n in range(1, unique + 1)))
        f.truncate(min(f.tell(), size))
        f.seek(0, os.SEEK_END)
        chunk = (numbered_line(0) + b"\r\n") * 12_800
        while f.tell() < size:
            f.write(chunk[: size - f.tell()])


def write_small_text(path):
    with open(path, "wb") as f:
        f.write(b"".join(numbered_line(n) + b"\r\n" for n in range(1, 126)))  # about 10 KB


def write_nul_text(path, size=BIG):
    """One line, then real NUL bytes (written, not a hole) up to `size` bytes."""
    with open(path, "wb") as f:
        f.write(numbered_line(1) + b"\r\n")
        zeros = bytes(1 << 20)
        while f.tell() < size:
            f.write(zeros[: size - f.tell()])
        f.flush()
        os.fsync(f.fileno())


class Reader:
    """One reader in a folder whose opening text is "00"."""

    def __init__(self, binary, edition, folder, quiet, env=None):
        self.session = Session([binary], folder, env or environment())
        self.session.wait_for(PROMPTS[edition])
        self.session.settle(quiet)
        self.quiet = quiet

    def first_page(self):
        return self.session.update(b" ", self.quiet, VIEWER_MARK)[1]

    def downs_to(self, offset, at):
        """Down from window offset `at` to `offset`; the seconds it took."""
        started = time.monotonic()
        while at < offset:
            batch = min(KEY_QUEUE, offset - at)
            since = len(self.session.output)
            os.write(self.session.master, DOWN * batch)
            at += batch
            self.session.wait_for(shown(tag(at + 19)), since)
        return time.monotonic() - started

    def finish(self):
        memory = self.session.peak_memory()
        self.session.finish(END + ESC)
        return memory


def page_times(binary, folders, quiet, repeats):
    """The median first page of each folder's text, runs taken in turn, and each one's peak
    memory (the most of its runs)."""
    times = {name: [] for name in folders}
    memory = {name: 0 for name in folders}
    for _ in range(repeats):
        for name, folder in folders.items():
            reader = Reader(binary, "issue10", folder, quiet)
            times[name].append(reader.first_page())
            memory[name] = max(memory[name], reader.finish())
    return {name: median(t) for name, t in times.items()}, memory


def cat_time(path, repeats):
    times = []
    for _ in range(repeats):
        started = time.monotonic()
        with open(os.devnull, "wb") as sink:
            subprocess.run(["cat", path], stdout=sink, check=True)
        times.append(time.monotonic() - started)
    return median(times)


def far_down(binary, folder, quiet):
    """Time per Down at line 1 and at FAR_LINE, and the peak memory there."""
    reader = Reader(binary, "issue10", folder, quiet)
    reader.first_page()
    near = reader.downs_to(1_000, 0) / 1_000
    reader.downs_to(FAR_LINE, 1_000)
    far = reader.downs_to(FAR_LINE + 1_000, FAR_LINE) / 1_000
    memory = reader.session.peak_memory()
    reader.finish()
    return near, far, memory


def expected_print(lines):
    out = [b"Stampa file [ 00]\r\n"]
    for n in range(1, lines + 1):
        out.append(numbered_line(n, 60) + b"\r\n")
        if n % 64 == 0:
            out.append(b"\f\r\n")
    out.append(b"\f\r\n")
    return b"".join(out)


def print_job(binary, work, lines, quiet):
    """P on a text of `lines` display lines: the peak memory on the first page and after P, and
    whether the bytes are right."""
    folder = os.path.join(work, "print%d" % lines)
    os.mkdir(folder)
    with open(os.path.join(folder, "00"), "wb") as f:
        f.write(b"".join(numbered_line(n, 60) + b"\r\n" for n in range(1, lines + 1)))
    printer = os.path.join(work, "printer%d" % lines)
    env = environment()
    env["BRUGNAFO_PRINTER"] = printer
    expected = expected_print(lines)
    reader = Reader(binary, "issue8", folder, quiet, env)
    reader.first_page()
    before = reader.session.peak_memory()
    os.write(reader.session.master, b"P")
    deadline = time.monotonic() + 600
    while (not os.path.exists(printer) or os.path.getsize(printer) < len(expected)) \
            and time.monotonic() < deadline:
        reader.session._read(0.2)
    reader.session.settle(quiet)
    memory = reader.finish()
    with open(printer, "rb") as f:
        same = f.read() == expected
    return before, memory, same


def measure(args):
    results = {}
    work = tempfile.mkdtemp(prefix="brugnafo-long-", dir=args.work)
    try:
        folders = {}
        for name in ("small", "floppy", "big", "nul"):
            folders[name] = os.path.join(work, name)
            os.mkdir(folders[name])
        write_small_text(os.path.join(folders["small"], "00"))
        write_long_text(os.path.join(folders["floppy"], "00"), size=FLOPPY, unique=10_000)
        write_long_text(os.path.join(folders["big"], "00"))
        nul_file = os.path.join(folders["nul"], "00")
        write_nul_text(nul_file)
        for name in ("small", "floppy", "big"):
            cat_time(os.path.join(folders[name], "00"), 1)  # into the page cache

        pages, memory = page_times(args.issue10, {name: folders[name] for name in
                                                  ("small", "floppy", "big")},
                                   args.quiet, args.repeats)
        results["page"], results["memory"] = pages, memory

        cat_time(nul_file, 1)
        nul_pages = []
        for _ in range(args.repeats):
            reader = Reader(args.issue10, "issue10", folders["nul"], args.quiet)
            nul_pages.append(reader.first_page())
            reader.finish()
        results["nul"] = median(nul_pages)

        results["down"] = far_down(args.issue10, folders["big"], args.quiet)[:2]

        results["print"] = (print_job(args.issue8, work, 1_000, args.quiet),
                            print_job(args.issue8, work, FAR_LINE, args.quiet))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results


def table(results):
    rows = []

    def row(measure, unit, value, goal, met):
        rows.append((measure, unit, value, goal, "yes" if met else "no"))

    pages, memory = results["page"], results["memory"]
    row("Load to first page, 10 KB text", "ms", "%.2f" % (pages["small"] * 1000), "-", True)
    row("Load to first page, 1.4 MB text (a full floppy)", "ms",
        "%.2f" % (pages["floppy"] * 1000), "<= 5", pages["floppy"] <= 0.005)
    row("Load to first page, 64 MiB text", "ms", "%.1f" % (pages["big"] * 1000), "<= 300",
        pages["big"] <= 0.3)
    row("Peak memory, 10 KB text", "KiB", "%d" % memory["small"], "-", True)
    limit = 1.5 * BIG / 1024
    row("Peak memory, 64 MiB text", "KiB", "%d" % memory["big"],
        "<= 1.5 x the text (%d)" % limit, memory["big"] <= limit)
    page = results["nul"]
    row("Load to first page, one line and 64 MiB of real NULs", "ms", "%.1f" % (page * 1000),
        "<= 1.2 x the 64 MiB text's", page <= 1.2 * pages["big"])
    near, far = results["down"]
    row("Time per Down, lines 1 to 1,000", "ms", "%.3f" % (near * 1000), "-", True)
    row("Time per Down, lines 100,000 to 101,000", "ms", "%.3f" % (far * 1000),
        "= line 1's, within noise", far <= near * 1.25 + 0.05e-3)
    for lines, (before, after, same) in zip(("1,000", "100,000"), results["print"]):
        row("Peak memory, P on %s lines (first page: %d)" % (lines, before), "KiB",
            "%d" % after, "<= first page + 1024, bytes as the rules",
            after <= before + 1024 and same)

    header = ("Measure", "Unit", "Reader", "Goal", "Met")
    return markdown_table(header, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True, help="the issue10 binary")
    parser.add_argument("--issue8", required=True, help="the issue8 binary")
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds of silence that end an update")
    parser.add_argument("--repeats", type=int, default=5, help="runs per first-page figure")
    parser.add_argument("--work", default=None, help="folder for the texts (about 130 MiB)")
    args = parser.parse_args()
    args.issue10, args.issue8 = os.path.abspath(args.issue10), os.path.abspath(args.issue8)
    print(table(measure(args)))


if __name__ == "__main__":
    sys.exit(main())
