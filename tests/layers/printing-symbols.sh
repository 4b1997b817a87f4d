#!/usr/bin/env bash
# issue10 links no printing code at all; issue8 does (so the symbol pattern is the right one).
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
issue8="$1" issue10="$2"
pattern='brugnafo::(PrintJob|PrinterChannel|recoverPrinterFault|LinuxPrinterPort|PrinterPort)'
printing_symbols() { nm -C "$1" | grep -E "$pattern" || true; }
[ -n "$(printing_symbols "$issue8")" ] || { echo "issue8 has no printing symbols"; exit 1; }
found="$(printing_symbols "$issue10")"
[ -z "$found" ] || { echo "issue10 links printing code:"; echo "$found"; exit 1; }
echo "issue10 links no printing code"
