#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks the real reader in a pseudo-terminal beside less on the same texts, in one table.

Each figure is taken the same way for both programs: the program runs on the slave side of an
80x25 pseudo-terminal (TERM=xterm-256color), keys are written to the master side as a terminal
sends them, and every byte the program writes is read back with the time it arrived. An update
is over when the output has been quiet for a while; its time is that of its last byte.

  bench/bench.py --reader build-bench/issue10 [--frame-bytes build-bench/frame_bytes]
                 [--less /usr/bin/less] [--quiet 0.3]

Figures:
- CPU while a screen waits for a key: the process's user and system time over a few seconds of
  waiting, per second of waiting (less: waiting at its prompt on the same text).
- Bytes per one-line scroll, Down and Up, on a text of long lines (each display row full), the
  mean over many keys (less: j and k).
- Start to the first complete screen: bytes and time; a key to the end of the update it causes
  (Down in the viewer; less: j).
- Frame sizes: the bytes of the frames that draw the title screen, the first page of a text of
  short rows (13 characters), a Down on those rows, End back to the menu and the menu's change to
  the missing-file notice, each against a fixed budget over the leanest frame found for that
  change (in the same pseudo-terminal, xterm-256color); and, from bench/FrameBytes.cpp, a Down
  onto a row whose colour changes on every cell against the leanest frame for it, written out by
  hand there. less has no such screens.
- A 10 KB text: time from the key that leaves the title screen to the complete first page
  (less: from its start; the median of a few runs), and peak memory (the program's peak
  resident set, VmHWM, on its first page). Longer texts are bench/long_texts.py's.
"""

import argparse
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

DOWN, UP, END, ESC = b"\x1b[B", b"\x1b[A", b"\x1b[F", b"\x1b"

TITLE_PROMPT = "PUSH ANY KEY(batti un tasto)".encode()
NOTICE_PROMPT = "push any key (Batti un tasto)".encode()
MENU_MARK = "Esc=fine.".encode()
VIEWER_MARK = "Funzione di visualizzazione".encode()


class Session:
    """One program on a pseudo-terminal, its output read with arrival times."""

    def __init__(self, argv, cwd, env):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True, preexec_fn=controlling_terminal)
        os.close(slave)
        self.master = master
        self.started = time.monotonic()
        self.output = bytearray()
        self.last_byte_at = self.started
        self.rusage = None

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        self.output += chunk
        self.last_byte_at = time.monotonic()
        return True

    def wait_for(self, mark, since=0, timeout=60):
        deadline = time.monotonic() + timeout
        while self.output.find(mark, since) < 0:
            if time.monotonic() > deadline:
                raise RuntimeError("timed out waiting for %r" % mark)
            self._read(deadline - time.monotonic())

    def settle(self, quiet):
        """Reads until the output has been quiet for `quiet` seconds."""
        while self._read(quiet):
            pass

    def update(self, keys, quiet, mark=None):
        """Sends `keys`; returns the bytes of the update and the seconds to its last byte."""
        start = len(self.output)
        sent_at = time.monotonic()
        self.last_byte_at = sent_at
        os.write(self.master, keys)
        if mark is not None:
            self.wait_for(mark, start)
        self.settle(quiet)
        return len(self.output) - start, self.last_byte_at - sent_at

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime

    def peak_memory(self):
        """The peak resident set of the program itself, in KiB (VmHWM starts afresh at exec)."""
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def cpu_while_waiting(self, seconds):
        before = self.cpu_seconds()
        time.sleep(seconds)
        return (self.cpu_seconds() - before) / seconds

    def finish(self, keys=b"", quiet=0.2):
        if keys:
            try:
                os.write(self.master, keys)
            except OSError:
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            pid, status, rusage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                self.rusage = rusage
                break
            self._read(0.05)
        else:
            self.process.send_signal(signal.SIGKILL)
            _, _, self.rusage = os.wait4(self.process.pid, 0)
        os.close(self.master)


def environment():
    env = {k: v for k, v in os.environ.items()
           if k not in ("LESS", "LESSOPEN", "LESSCLOSE", "COLORTERM", "LINES", "COLUMNS")}
    env.update(TERM="xterm-256color", BRUGNAFO_SOUND="off", LESSHISTFILE="-", LC_ALL="C.UTF-8")
    return env


def short_rows_text(lines=300):
    """CP437 text of rows of 13 characters."""
    return b"".join(("riga %d corta" % n)[:13].ljust(13).encode("ascii") + b"\r\n"
                    for n in range(lines))


# The leanest frame found for each change, in bytes, and how far over it a frame may go.
LEANEST_FRAMES = {
    "frame_title": ("Frame: title screen, first frame", 2160, 1.2),
    "frame_page": ("Frame: first page of a text of short rows", 1085, 1.2),
    "frame_down": ("Frame: Down on rows of 13 characters", 53, 1.2),
    "frame_menu": ("Frame: End to the menu", 997, 1.2),
    "frame_notice": ("Frame: menu to the missing-file notice", 98, 1.2),
}


def measure_frames(args, folder, results):
    with open(os.path.join(folder, "00"), "wb") as f:
        f.write(short_rows_text())
    reader = Reader(args.reader, folder, args.quiet)
    session = reader.start()
    results["frame_title"] = len(session.output)
    results["frame_page"] = reader.to_viewer()[0]
    results["frame_down"] = scroll_bytes(session, DOWN, args.scrolls, args.quiet)[0]
    results["frame_menu"] = session.update(END, args.quiet, MENU_MARK)[0]
    # V names a text not in the folder: the notice, its alarm, then its text.
    results["frame_notice"] = session.update(b"v", args.quiet, NOTICE_PROMPT)[0]
    session.update(b" ", args.quiet, MENU_MARK)
    session.finish(ESC)
    if args.frame_bytes:
        out = subprocess.run([args.frame_bytes], check=True, capture_output=True, text=True).stdout
        name, frame, lean = out.split()
        results["frame_colour_down"] = (int(frame), int(lean))


def long_lines_text(lines=300):
    """CP437 text whose lines are three full display rows each."""
    out = bytearray()
    for n in range(lines):
        words = ("riga %d del testo lungo, parole inventate: " % n) * 10
        out += words[:240].encode("ascii") + b"\r\n"
    return bytes(out)


class Reader:
    """The reader in a folder holding one opening text "00"."""

    def __init__(self, binary, folder, quiet):
        self.binary, self.folder, self.quiet = binary, folder, quiet

    def start(self):
        self.session = Session([self.binary], self.folder, environment())
        self.session.wait_for(TITLE_PROMPT)
        self.session.settle(self.quiet)
        return self.session

    def to_viewer(self):
        return self.session.update(b" ", self.quiet, VIEWER_MARK)

    def finish(self):
        memory = self.session.peak_memory()
        self.session.finish(END + ESC)
        return memory


class Less:
    def __init__(self, binary, folder, quiet):
        self.binary, self.folder, self.quiet = binary, folder, quiet

    def start(self, name="00"):
        # -X: no alternate screen, as the reader; the text is shown as it is (no preprocessor).
        self.session = Session([self.binary, "-X", name], self.folder, environment())
        self.session._read(10)
        self.session.settle(self.quiet)
        return self.session

    def finish(self):
        memory = self.session.peak_memory()
        self.session.finish(b"q")
        return memory


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def scroll_bytes(session, key, count, quiet):
    sizes, times = [], []
    for _ in range(count):
        size, seconds = session.update(key, quiet)
        sizes.append(size)
        times.append(seconds)
    return sum(sizes) / count, sum(times) / count


def measure(args):
    results = {}
    work = tempfile.mkdtemp(prefix="brugnafo-bench-")
    try:
        long_folder = os.path.join(work, "long")
        small_folder = os.path.join(work, "small")
        short_folder = os.path.join(work, "short")
        for folder in (long_folder, small_folder, short_folder):
            os.mkdir(folder)
        with open(os.path.join(long_folder, "00"), "wb") as f:
            f.write(long_lines_text())
        with open(os.path.join(small_folder, "00"), "wb") as f:
            f.write(long_lines_text(42))  # about 10 KB

        # The reader: start, each screen's waiting, scrolling, keys, the end.
        reader = Reader(args.reader, long_folder, args.quiet)
        session = reader.start()
        results["start_bytes"] = (len(session.output), None)
        results["start_ms"] = ((session.last_byte_at - session.started) * 1000, None)
        results["cpu_title"] = [session.cpu_while_waiting(args.wait)]
        reader.to_viewer()
        results["cpu_viewer"] = [session.cpu_while_waiting(args.wait)]
        down, down_time = scroll_bytes(session, DOWN, args.scrolls, args.quiet)
        up, _ = scroll_bytes(session, UP, args.scrolls, args.quiet)
        results["down"] = [down]
        results["up"] = [up]
        results["key_ms"] = [down_time * 1000]
        session.update(END, args.quiet, MENU_MARK)
        results["cpu_menu"] = [session.cpu_while_waiting(args.wait)]
        session.update(b"v", args.quiet, NOTICE_PROMPT)  # V names a text not in the folder
        results["cpu_notice"] = [session.cpu_while_waiting(args.wait)]
        session.update(b" ", args.quiet, MENU_MARK)
        session.finish(ESC)
        measure_frames(args, short_folder, results)

        # less on the same text: start, waiting at its prompt, j and k.
        less = Less(args.less, long_folder, args.quiet)
        session = less.start()
        results["start_bytes"] = (results["start_bytes"][0], len(session.output))
        results["start_ms"] = (results["start_ms"][0],
                               (session.last_byte_at - session.started) * 1000)
        prompt_cpu = session.cpu_while_waiting(args.wait)
        for screen in ("cpu_title", "cpu_viewer", "cpu_menu", "cpu_notice"):
            results[screen].append(prompt_cpu)
        scroll_bytes(session, b"j", args.scrolls, args.quiet)  # leave the first page
        down, down_time = scroll_bytes(session, b"j", args.scrolls, args.quiet)
        up, _ = scroll_bytes(session, b"k", args.scrolls, args.quiet)
        results["down"].append(down)
        results["up"].append(up)
        results["key_ms"].append(down_time * 1000)
        less.finish()

        # A 10 KB text: the first page and the peak memory.
        for label, folder in (("small", small_folder),):
            pages, memories, less_pages, less_memories = [], [], [], []
            for _ in range(args.repeats):
                reader = Reader(args.reader, folder, args.quiet)
                reader.start()
                pages.append(reader.to_viewer()[1])
                memories.append(reader.finish())
                less = Less(args.less, folder, args.quiet)
                session = less.start()
                less_pages.append(session.last_byte_at - session.started)
                less_memories.append(less.finish())
            results["page_ms_" + label] = (median(pages) * 1000, median(less_pages) * 1000)
            results["memory_" + label] = (max(memories), max(less_memories))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results


ROW_BYTES = COLUMNS  # a display row of ASCII text
CURSOR_MOVE = len(b"\x1b[20H")


def table(results, args):
    scroll_goal = 1.25 * (ROW_BYTES + CURSOR_MOVE)
    rows = []

    def row(measure, unit, values, goal, met):
        reader, less = values
        rows.append((measure, unit, reader, less, goal, "yes" if met else "no"))

    for key, screen in (("cpu_title", "title"), ("cpu_viewer", "viewer"),
                        ("cpu_menu", "menu"), ("cpu_notice", "notice")):
        reader, less = results[key]
        row("CPU while the %s waits for a key" % screen, "% of a core",
            ("%.2f" % (reader * 100), "%.2f" % (less * 100)), "<= less",
            reader <= less + 1.0 / (CLOCK_TICKS * args.wait))
    for key, name in (("down", "Down"), ("up", "Up")):
        reader, less = results[key]
        row("Bytes per one-line scroll %s (long lines)" % name, "bytes",
            ("%.0f" % reader, "%.0f" % less), "<= %.0f" % scroll_goal, reader <= scroll_goal)
    reader, less = results["start_bytes"]
    row("Start to first complete screen", "bytes", ("%d" % reader, "%d" % less), "-", True)
    reader, less = results["start_ms"]
    row("Start to first complete screen", "ms", ("%.1f" % reader, "%.1f" % less), "-", True)
    reader, less = results["key_ms"]
    row("Key (Down / j) to end of the update", "ms", ("%.1f" % reader, "%.1f" % less), "-", True)
    small = results["page_ms_small"]
    row("First page of a 10 KB text", "ms", ("%.1f" % small[0], "%.1f" % small[1]), "-", True)
    small = results["memory_small"]
    row("Peak memory, 10 KB text", "KiB", ("%d" % small[0], "%d" % small[1]), "-", True)

    for key, (name, lean, factor) in LEANEST_FRAMES.items():
        value = results[key]
        row(name, "bytes", ("%.0f" % value, "-"), "<= %.0f (%.1fx %d)" % (lean * factor, factor, lean),
            value <= lean * factor)
    if "frame_colour_down" in results:
        value, lean = results["frame_colour_down"]
        row("Frame: Down onto a colour change on every cell", "bytes", ("%d" % value, "-"),
            "<= %.0f (1.5x %d)" % (lean * 1.5, lean), value <= lean * 1.5)

    header = ("Measure", "Unit", "issue10", "less", "Goal", "Met")
    return markdown_table(header, rows)


def markdown_table(header, rows):
    """The rows under the header as a Markdown table with aligned columns."""
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    lines = ["| " + " | ".join(str(c).ljust(w) for c, w in zip(header, widths)) + " |",
             "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    for r in rows:
        lines.append("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--reader", required=True, help="the issue10 binary")
    parser.add_argument("--frame-bytes", help="the bench/FrameBytes.cpp program, if built")
    parser.add_argument("--less", default=shutil.which("less") or "/usr/bin/less")
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds of silence that end an update")
    parser.add_argument("--wait", type=float, default=3.0,
                        help="seconds of waiting over which CPU is measured")
    parser.add_argument("--scrolls", type=int, default=20, help="keys per scroll figure")
    parser.add_argument("--repeats", type=int, default=5,
                        help="runs per first-page figure (the median) and memory (the most)")
    args = parser.parse_args()
    print(table(measure(args), args))


if __name__ == "__main__":
    sys.exit(main())
