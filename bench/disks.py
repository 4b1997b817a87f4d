#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Benchmarks the real reader on a floppy image and on archives against the same files as a folder.

Each figure is taken in one run of this script, on disks made in a temporary folder from the
sample disk of issue 10 with the standard tools (mkfs.fat and mcopy, zip, dsktrans,
tests/support/zip-bomb):

- Start to the title frame: from starting issue10 in an 80x25 pseudo-terminal to the last byte
  of the complete title screen, on the folder, on a 1.44 MB image of it, on a zip of that image
  and on its Teledisk, ImageDisk and CopyQM forms written by dsktrans (libdsk-utils), and with
  --pack-teledisk the Teledisk one packed ("td") by the tests' packer (the median of a number
  of runs each, taken in turn).
- Peak memory (VmHWM) at the title screen, on each of them.
- A zip bomb of about 42 KB that claims 8000 MiB unpacked: the time from starting issue10 on it
  to its exit with status 2, and its peak resident set (ru_maxrss), with no terminal.

  bench/disks.py --issue10 build-bench/issue10 [--pack-teledisk PROGRAM] [--repeats 15]
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import END, ESC, Session, environment, markdown_table, median  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE_PROMPT = "PUSH ANY KEY(batti un tasto)".encode()


# The imaging formats beside the raw image: the name each is measured under, libdsk's type.
IMAGING = (("td0", "tele"), ("imd", "imd"), ("cqm", "copyqm"))


def make_disks(work, packer):
    """The folder, a 1.44 MB image of it, a zip of the image, the image in each imaging format
    and a zip bomb, in `work`."""
    folder = os.path.join(work, "cartella")
    shutil.copytree(os.path.join(ROOT, "disks", "issue10"), folder)
    image = os.path.join(work, "BRUGNA10.IMG")
    subprocess.run(["mkfs.fat", "-C", "-n", "BRUGNAFO", image, "1440"], check=True,
                   stdout=subprocess.DEVNULL)
    names = sorted(os.listdir(folder))
    subprocess.run(["mcopy", "-i", image] + [os.path.join(folder, n) for n in names] + ["::/"],
                   check=True)
    archive = os.path.join(work, "disco.zip")
    subprocess.run(["zip", "-q", "-9", archive, "BRUGNA10.IMG"], cwd=work, check=True)
    bomb = os.path.join(work, "bomb.zip")
    subprocess.run([sys.executable, os.path.join(ROOT, "tests", "support", "zip-bomb"), bomb],
                   check=True)
    imaging = {}
    for kind, otype in IMAGING:
        imaging[kind] = os.path.join(work, "BRUGNA10." + kind.upper())
        subprocess.run(["dsktrans", "-format", "pcw1440", "-otype", otype, image, imaging[kind]],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if packer:
        imaging["td0 packed"] = os.path.join(work, "PACCO10.TD0")
        subprocess.run([packer, imaging["td0"], imaging["td0 packed"]], check=True)
    return folder, image, archive, imaging, bomb


def title_frame(binary, disk, cwd, quiet):
    """Seconds from the start to the title screen's last byte, and the peak memory there."""
    session = Session([binary, disk], cwd, environment())
    session.wait_for(TITLE_PROMPT)
    session.settle(quiet)
    seconds = session.last_byte_at - session.started
    memory = session.peak_memory()
    session.finish(b" " + END + ESC)  # the opening text, the menu, the end
    return seconds, memory


def bomb_run(binary, bomb):
    """Seconds to the exit, the exit status and the peak resident set in KiB."""
    started = time.monotonic()
    process = subprocess.Popen([binary, bomb], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    process.stderr.close()
    return seconds, os.waitstatus_to_exitcode(status), usage.ru_maxrss


def measure(args, work):
    folder, image, archive, imaging, bomb = make_disks(work, args.pack_teledisk)
    disks = [("folder", folder), ("image", image), ("zip", archive)] + sorted(imaging.items())
    times = {kind: [] for kind, _ in disks}
    memory = {kind: 0 for kind, _ in disks}
    for _ in range(args.repeats):
        for kind, disk in disks:
            seconds, peak = title_frame(args.issue10, disk, work, args.quiet)
            times[kind].append(seconds)
            memory[kind] = max(memory[kind], peak)
    bombs = [bomb_run(args.issue10, bomb) for _ in range(args.repeats)]
    return {kind: median(values) for kind, values in times.items()}, memory, bombs, bomb


def table(titles, memory, bombs, bomb):
    rows = []

    def row(measure, unit, value, goal, met):
        rows.append((measure, unit, value, goal, "yes" if met else "no"))

    folder, image, archive = titles["folder"], titles["image"], titles["zip"]
    row("Start to title frame, folder", "ms", "%.1f" % (folder * 1000), "-", True)
    row("Start to title frame, 1.44 MB image", "ms", "%.1f" % (image * 1000),
        "<= 1.1 x folder", image <= 1.1 * folder)
    row("Start to title frame, zip of the image", "ms", "%.1f" % (archive * 1000),
        "<= 1.2 x folder", archive <= 1.2 * folder)
    names = {"td0": "Teledisk", "imd": "ImageDisk", "cqm": "CopyQM", "td0 packed": "packed Teledisk"}
    kinds = [kind for kind, _ in IMAGING] + (["td0 packed"] if "td0 packed" in titles else [])
    for kind in kinds:
        row("Start to title frame, %s of the image" % names[kind], "ms",
            "%.1f" % (titles[kind] * 1000), "<= 1.2 x image", titles[kind] <= 1.2 * image)
    row("Peak memory at the title, folder", "KiB", "%d" % memory["folder"], "-", True)
    row("Peak memory at the title, 1.44 MB image", "KiB", "%d" % memory["image"],
        "<= folder + 4096", memory["image"] <= memory["folder"] + 4096)
    row("Peak memory at the title, zip of the image", "KiB", "%d" % memory["zip"], "-", True)
    for kind in kinds:
        row("Peak memory at the title, %s of the image" % names[kind], "KiB",
            "%d" % memory[kind], "-", True)
    worst = max(seconds for seconds, _, _ in bombs)
    statuses = {status for _, status, _ in bombs}
    peak = max(kib for _, _, kib in bombs)
    size = os.path.getsize(bomb)
    row("Zip bomb (%d KB, 8000 MiB claimed): refused, slowest run" % round(size / 1000), "ms",
        "%.1f" % (worst * 1000), "< 100, status 2", worst < 0.1 and statuses == {2})
    row("Zip bomb: peak memory", "KiB", "%d" % peak, "< 81920", peak < 80 * 1024)
    header = ("Measure", "Unit", "issue10", "Goal", "Met")
    return markdown_table(header, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True, help="the issue10 binary")
    parser.add_argument("--quiet", type=float, default=0.3,
                        help="seconds of silence that end an update")
    parser.add_argument("--repeats", type=int, default=15, help="runs per figure")
    parser.add_argument("--pack-teledisk", help="the tests' Teledisk packer, for a packed image")
    args = parser.parse_args()
    args.issue10 = os.path.abspath(args.issue10)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    with tempfile.TemporaryDirectory(prefix="brugnafo-disks-") as work:
        print(table(*measure(args, work)))


if __name__ == "__main__":
    sys.exit(main())
