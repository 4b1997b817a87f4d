#!/usr/bin/env python3
# How long ./run.sh takes before the reader shows its title, when nothing changed since the last
# start, against starting build/issue10 directly; and how soon a piped ./run.sh refuses.
# SPDX-License-Identifier: GPL-2.0-or-later
#
#   bench/run_start.py [--runs 10]
#
# Each start runs in an 80x25 pseudo-terminal (bench.py's Session) and ends at the title
# screen's prompt; the time is from the start to that prompt's arrival, the median of the runs.
# A first ./run.sh (which may install and build) comes before the runs and is not counted.
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import ESC, END, TITLE_PROMPT, Session, environment, markdown_table, median  # noqa: E402

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
QUIT = b" " + END + ESC  # the opening text, the menu, the end


def to_title(argv, env):
    session = Session(argv, ROOT, env)
    session.wait_for(TITLE_PROMPT, timeout=600)
    seconds = session.last_byte_at - session.started
    session.finish(QUIT)
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    env = environment()
    run_sh = [os.path.join(ROOT, "run.sh"), "issue10"]
    to_title(run_sh, env)  # brings the build up to date
    script = [median([to_title(run_sh, env) for _ in range(args.runs)]) * 1000]
    with tempfile.TemporaryDirectory() as disk:
        subprocess.run(["cp", "-r", os.path.join(ROOT, "disks", "issue10") + "/.", disk], check=True)
        direct = [median([to_title([os.path.join(ROOT, "build", "issue10"), disk], env)
                          for _ in range(args.runs)]) * 1000]
    refusals = []
    for _ in range(args.runs):
        started = time.monotonic()
        subprocess.run(run_sh, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=ROOT)
        refusals.append((time.monotonic() - started) * 1000)
    rows = [
        ["./run.sh issue10 to the title, nothing changed", "ms", "%.0f" % script[0], "<= 500",
         "yes" if script[0] <= 500 else "no"],
        ["build/issue10 to the title, for comparison", "ms", "%.0f" % direct[0], "-", "-"],
        ["piped ./run.sh issue10 to its refusal", "ms", "%.0f" % median(refusals), "at once",
         "yes" if median(refusals) <= 100 else "no"],
    ]
    print(markdown_table(["Measure", "Unit", "Value", "Goal", "Met"], rows))


if __name__ == "__main__":
    main()
