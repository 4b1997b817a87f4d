#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Converts the sample disks' texts between readable UTF-8 and their on-disk form.

The files in disks/issue8/ and disks/issue10/ are what the reader loads: code page 437 with
CR LF line ends. To edit one, decode the disk into a folder of UTF-8 files, edit them, and
encode them back:

    disks/make_disks.py decode disks/issue8 /tmp/issue8
    disks/make_disks.py encode /tmp/issue8 disks/issue8

Encoding refuses a character that code page 437 lacks (curly quotes, dashes, the euro sign,
upper-case accented vowels other than É) and every control character other than the line end,
tabs included, so each text shows on the reader exactly as written.
"""

import pathlib
import sys

# Files of a disk folder that are not texts of the issue.
NOT_TEXTS = {"brucolor.xam"}


def encode_text(text, name):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        for column, char in enumerate(line, 1):
            if ord(char) < 32 or ord(char) == 127:
                sys.exit(f"{name}:{number}:{column}: control character {ord(char)}")
            try:
                char.encode("cp437")
            except UnicodeEncodeError:
                sys.exit(f"{name}:{number}:{column}: {char!r} is not in code page 437")
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def decode_text(data):
    return data.decode("cp437").replace("\r\n", "\n")


def texts_in(folder):
    return sorted(p for p in folder.iterdir() if p.is_file() and p.name not in NOT_TEXTS)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("encode", "decode"):
        sys.exit(__doc__)
    source, target = pathlib.Path(argv[2]), pathlib.Path(argv[3])
    target.mkdir(parents=True, exist_ok=True)
    for path in texts_in(source):
        if argv[1] == "encode":
            data = encode_text(path.read_text(encoding="utf-8"), path.name)
            (target / path.name).write_bytes(data)
        else:
            text = decode_text(path.read_bytes())
            (target / path.name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
