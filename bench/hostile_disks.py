#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Times the real reader on the disks that lie about what they hold, in an address space of 2 GiB.

Each disk is made in a temporary folder at its full size (tests/support/hostile-disk and
tests/support/zip-bomb; the zip of random files with zip): a tar of a 1.44 MB image as a sparse
entry with a hole of 8 GiB and one of 2^62 bytes, a tar.xz of two million empty files, a tar.xz of
20,000 names of 60 KB, a 1.44 MB image of 400 nested folders with 255-character names and 3,000
files in the deepest, a zip bomb, and a good zip of 60 MB of random files. issue10 runs on each
with no terminal under `prlimit --as=2147483648`: the seconds from its start to its exit (the
slowest of a number of runs), its exit status (2 for a refusal; 1, "needs a terminal", for a
disk it opened) and its peak resident set (ru_maxrss, which starts from the 20 MB or so of this
Python: a child's peak counts the memory it shared with its parent before its exec).

  bench/hostile_disks.py --issue10 build-bench/issue10 [--repeats 5]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import markdown_table  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUPPORT = os.path.join(ROOT, "tests", "support")
TWO_GIB = 2 << 30


def make_disks(work):
    """(what, path, status wanted) for each disk, made in `work`."""
    hostile = os.path.join(SUPPORT, "hostile-disk")
    image = os.path.join(work, "BRUGNA10.IMG")
    subprocess.run(["mkfs.fat", "-C", "-n", "BRUGNAFO", image, "1440"], check=True,
                   stdout=subprocess.DEVNULL)
    folder = os.path.join(ROOT, "disks", "issue10")
    subprocess.run(["mcopy", "-i", image] + [os.path.join(folder, n)
                                             for n in sorted(os.listdir(folder))] + ["::/"],
                   check=True)
    disks = []

    def make(what, name, arguments, status=2, cwd=None):
        path = os.path.join(work, name)
        subprocess.run(arguments(path), check=True, cwd=cwd)
        disks.append((what, path, status))

    make("sparse tar of an image, hole of 8 GiB", "hole8g.tar",
         lambda p: [hostile, "sparse-tar", p, str(8 << 30), image])
    make("sparse tar of an image, hole of 2^62 bytes", "hole62.tar",
         lambda p: [hostile, "sparse-tar", p, str(1 << 62), image])
    make("tar.xz of two million empty files", "many.tar.xz",
         lambda p: [hostile, "many-entries", p, "2000000"])
    make("tar.xz of 20,000 names of 60 KB", "names.tar.xz",
         lambda p: [hostile, "long-names", p, "20000", "60000"])
    make("1.44 MB image, 400 folders deep, 3,000 files", "deep.img",
         lambda p: [hostile, "path-bomb", p, "400", "3000"])
    make("zip bomb, 8000 MiB claimed", "bomb.zip",
         lambda p: [sys.executable, os.path.join(SUPPORT, "zip-bomb"), p])
    random_files = os.path.join(work, "random")
    os.makedirs(random_files)
    for n in range(15):
        with open(os.path.join(random_files, "F%02d" % n), "wb") as out:
            out.write(os.urandom(4_000_000))
    make("good zip of 60 MB of random files (opened)", "good.zip",
         lambda p: ["zip", "-q", "-0", "-r", p, "."], status=1, cwd=random_files)
    return disks


def run(binary, disk):
    """Seconds to the exit, the exit status and the peak resident set in KiB."""
    null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
    started = time.monotonic()
    pid = os.posix_spawnp("prlimit", ["prlimit", "--as=%d" % TWO_GIB, "--", binary, disk],
                          os.environ, file_actions=null)
    _, status, usage = os.wait4(pid, 0)
    return time.monotonic() - started, os.waitstatus_to_exitcode(status), usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--issue10", required=True, help="the issue10 binary")
    parser.add_argument("--repeats", type=int, default=5, help="runs per disk")
    args = parser.parse_args()
    binary = os.path.abspath(args.issue10)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    rows = []
    with tempfile.TemporaryDirectory(prefix="brugnafo-hostile-") as work:
        for what, path, wanted in make_disks(work):
            runs = [run(binary, path) for _ in range(args.repeats)]
            worst = max(seconds for seconds, _, _ in runs)
            peak = max(kib for _, _, kib in runs)
            statuses = {status for _, status, _ in runs}
            met = statuses == {wanted} and worst < 10 and peak < 256 * 1024
            rows.append((what, "%d KB" % round(os.path.getsize(path) / 1000),
                         "%.0f" % (worst * 1000), "%d" % peak,
                         ",".join(str(s) for s in sorted(statuses)),
                         "%d, < 10 s, < 262144 KiB" % wanted, "yes" if met else "no"))
    header = ("Disk", "Size", "Slowest ms", "Peak KiB", "Status", "Goal", "Met")
    print(markdown_table(header, rows))


if __name__ == "__main__":
    sys.exit(main())
