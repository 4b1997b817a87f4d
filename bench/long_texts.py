#!/usr/bin/env python3
"""Benchmarks the real readers on long texts in a pseudo-terminal, in one table.

Each figure is taken in one run of this script, on texts written to a temporary folder:

- First page of a 1 GiB text of 80-character lines against a 10 KB text: time from the key that
  leaves the title screen to the last byte of the first page (the median of a few runs each,
  taken in turn).
- First page of one line followed by 1 GiB of real NUL bytes (no hole), against
  `cat FILE >/dev/null` on the same file, both with the file in the page cache.
- Peak memory (VmHWM) while viewing line 100,000 of the 1 GiB text, against the first page of
  the 10 KB text.
- Time per Down, averaged over blocks of 1,000 Downs, at line 1 and at line 100,000. Keys go in
  batches of at most 15 (the reader's key queue), each batch sent once the row that the last one
  brought in has arrived.
- P (issue8) on a text of 100,000 display lines printed to a file: peak memory against P on
  1,000 lines, and the printed bytes against the header, the lines, a page break after every 64
  and the closing page break.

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
GIB = 1 << 30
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


def write_long_text(path, size=GIB, unique=FAR_LINE + 5_000):
    """Lines of 80 characters up to `size` bytes; the first `unique` ones carry their numbers."""
    with open(path, "wb") as f:
        f.write(b"".join(numbered_line(n) + b"\r\n" for n in range(1, unique + 1)))
        chunk = (numbered_line(0) + b"\r\n") * 12_800
        while f.tell() < size:
            f.write(chunk[: size - f.tell()])


def write_small_text(path):
    with open(path, "wb") as f:
        f.write(b"".join(numbered_line(n) + b"\r\n" for n in range(1, 126)))  # about 10 KB


def write_nul_text(path, size=GIB):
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


def page_times(binary, small, huge, quiet, repeats):
    small_times, huge_times, small_memory = [], [], 0
    for _ in range(repeats):
        for folder, times in ((small, small_times), (huge, huge_times)):
            reader = Reader(binary, "issue10", folder, quiet)
            times.append(reader.first_page())
            memory = reader.finish()
            if folder == small:
                small_memory = max(small_memory, memory)
    return median(small_times), median(huge_times), small_memory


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
    """P on a text of `lines` display lines: the peak memory, and whether the bytes are right."""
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
    os.write(reader.session.master, b"P")
    deadline = time.monotonic() + 600
    while (not os.path.exists(printer) or os.path.getsize(printer) < len(expected)) \
            and time.monotonic() < deadline:
        reader.session._read(0.2)
    reader.session.settle(quiet)
    memory = reader.finish()
    with open(printer, "rb") as f:
        same = f.read() == expected
    return memory, same


def measure(args):
    results = {}
    work = tempfile.mkdtemp(prefix="brugnafo-long-", dir=args.work)
    try:
        folders = {}
        for name in ("small", "huge", "nul"):
            folders[name] = os.path.join(work, name)
            os.mkdir(folders[name])
        write_small_text(os.path.join(folders["small"], "00"))
        write_long_text(os.path.join(folders["huge"], "00"))
        nul_file = os.path.join(folders["nul"], "00")
        write_nul_text(nul_file)

        small, huge, small_memory = page_times(args.issue10, folders["small"], folders["huge"],
                                               args.quiet, args.repeats)
        results["page"] = (small, huge)
        results["small_memory"] = small_memory

        cat_time(nul_file, 1)  # into the page cache
        nul_pages = []
        for _ in range(args.repeats):
            reader = Reader(args.issue10, "issue10", folders["nul"], args.quiet)
            nul_pages.append(reader.first_page())
            reader.finish()
        results["nul"] = (median(nul_pages), cat_time(nul_file, args.repeats))

        near, far, far_memory = far_down(args.issue10, folders["huge"], args.quiet)
        results["down"] = (near, far)
        results["far_memory"] = far_memory

        results["print"] = (print_job(args.issue8, work, 1_000, args.quiet),
                            print_job(args.issue8, work, FAR_LINE, args.quiet))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results


def table(results):
    rows = []

    def row(measure, unit, value, goal, met):
        rows.append((measure, unit, value, goal, "yes" if met else "no"))

    small, huge = results["page"]
    row("First page, 10 KB text", "ms", "%.2f" % (small * 1000), "-", True)
    row("First page, 1 GiB text of 80-character lines", "ms", "%.2f" % (huge * 1000),
        "<= 1.2 x 10 KB", huge <= 1.2 * small)
    page, cat = results["nul"]
    row("First page, one line and 1 GiB of real NULs", "ms", "%.1f" % (page * 1000),
        "<= 2 x cat (%.1f ms)" % (cat * 1000), page <= 2 * cat)
    small_memory, far_memory = results["small_memory"], results["far_memory"]
    row("Peak memory, 10 KB text, first page", "KiB", "%d" % small_memory, "-", True)
    row("Peak memory at line 100,000 of the 1 GiB text", "KiB", "%d" % far_memory,
        "<= 10 KB + 16384", far_memory <= small_memory + 16 * 1024)
    near, far = results["down"]
    row("Time per Down, lines 1 to 1,000", "ms", "%.3f" % (near * 1000), "-", True)
    row("Time per Down, lines 100,000 to 101,000", "ms", "%.3f" % (far * 1000),
        "= line 1's, within noise", far <= near * 1.25 + 0.05e-3)
    (memory_1k, same_1k), (memory_100k, same_100k) = results["print"]
    row("Peak memory, P on 1,000 lines", "KiB", "%d" % memory_1k, "bytes as the rules",
        same_1k)
    row("Peak memory, P on 100,000 lines", "KiB", "%d" % memory_100k,
        "<= 1,000's + 1024, bytes as the rules", memory_100k <= memory_1k + 1024 and same_100k)

    header = ("Measure", "Unit", "Reader", "Goal", "Met")
    return markdown_table(header, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True, help="the issue10 binary")
    parser.add_argument("--issue8", required=True, help="the issue8 binary")
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds of silence that end an update")
    parser.add_argument("--repeats", type=int, default=5, help="runs per first-page figure")
    parser.add_argument("--work", default=None, help="folder for the 2 GiB of texts")
    args = parser.parse_args()
    args.issue10, args.issue8 = os.path.abspath(args.issue10), os.path.abspath(args.issue8)
    print(table(measure(args)))


if __name__ == "__main__":
    sys.exit(main())
