#!/usr/bin/env python3
# The product's lines by leaf folder (each folder's own C++ files, not its subfolders') and the
# biggest folder's share of them. The product is what the readers are built from: everything but
# the tests, tools, benchmarks, fuzzers and the web page's scripts. Prints a Markdown table.
# SPDX-License-Identifier: GPL-2.0-or-later
#
#   bench/folder_share.py [ROOT]
import subprocess
import sys
from collections import Counter
from pathlib import Path

NOT_PRODUCT = ("tests/", "tools/", "bench/", "fuzz/", "web/", "docs/", "packaging/", "disks/")


def main(argv):
    root = Path(argv[0] if argv else Path(__file__).resolve().parent.parent)
    names = subprocess.run(["git", "-C", str(root), "ls-files", "*.cpp", "*.h"], check=True,
                           capture_output=True, text=True).stdout.split()
    lines = Counter()
    for name in names:
        if name.startswith(NOT_PRODUCT) or "/" not in name:
            continue
        with open(root / name, encoding="utf-8", errors="replace") as f:
            lines[str(Path(name).parent)] += sum(1 for _ in f)
    total = sum(lines.values())
    print("| Folder | Lines | Share |")
    print("|---|---:|---:|")
    for folder, count in lines.most_common():
        print(f"| `{folder}/` | {count} | {100 * count / total:.1f}% |")
    folder, count = lines.most_common(1)[0]
    print(f"\nbiggest product folder: {folder}/, {count} of {total} lines "
          f"({100 * count / total:.1f}%)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
