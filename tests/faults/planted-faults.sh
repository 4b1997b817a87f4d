#!/usr/bin/env bash
# Plants one fault at a time in a scratch copy of the tree, rebuilds, and checks that the tests
# named for it fail; then puts the file back. Ends non-zero, naming it, if a fault goes uncaught.
# SPDX-License-Identifier: GPL-2.0-or-later
#
#   tests/faults/planted-faults.sh [SOURCE_ROOT]
#
# Slow (one rebuild per fault): run by hand or in CI, not by ctest.
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"
build="$scratch/build"
mkdir -p "$tree"
(cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$tree")
echo "planted-faults: building the scratch tree" >&2
cmake -S "$tree" -B "$build" -DBRUGNAFO_WERROR=ON >"$scratch/configure.log" 2>&1
cmake --build "$build" -j"$(nproc)" >"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log"; exit 1; }

caught=0
total=0
# plant NAME FILE FROM TO CHECK...: replaces the first line holding FROM with one where FROM is
# TO, runs CHECK (a command line) and expects it to fail.
plant() {
  local name="$1" file="$tree/$2" from="$3" to="$4"
  shift 4
  total=$((total + 1))
  cp "$file" "$scratch/saved"
  python3 - "$file" "$from" "$to" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding="utf-8").read()
if old not in text:
    sys.exit(f"planted-faults: {path} no longer holds {old!r}")
open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
PY
  if ! (cd "$build" && cmake --build . -j"$(nproc)" >"$scratch/fault.log" 2>&1); then
    caught=$((caught + 1))
    echo "caught by the build: $name" >&2
  elif "$@" >>"$scratch/fault.log" 2>&1; then
    echo "NOT CAUGHT: $name" >&2
  else
    caught=$((caught + 1))
    echo "caught by the tests: $name" >&2
  fi
  cp "$scratch/saved" "$file"
}
unit() { ctest --test-dir "$build" -R "$1" --timeout 120; }

plant "the glyphs of F9 and FA swapped" platform/Cp437Table.h \
  "U'\\u2219', U'\\u00B7'" "U'\\u00B7', U'\\u2219'" unit 'unit/Cp437TableTest'
plant "the glyph of 127 wrong" platform/Cp437Table.h "U'\\u2302'" "U'\\u2303'" \
  unit 'unit/Cp437TableTest'
plant "sixteen keys may wait" platform/Console.h "kKeyBufferSize = 15" "kKeyBufferSize = 16" \
  unit 'unit/ConsoleTest'
plant "bells spaced by half the interval" platform/Console.h "kBellInterval = 0.1" \
  "kBellInterval = 0.05" unit 'unit/ConsoleTest'
plant "the terminal rings no bell" backends/terminal/TerminalHost.cpp 'writeOut("\a")' \
  'writeOut("")' unit 'unit/TerminalBellTest'
plant "shifts handed over twice" platform/Console.cpp "  shifts_.clear();" "" \
  unit 'unit/ConsoleTest'
plant "overlong UTF-8 taken" platform/Utf8.h "codePoint < kSmallest[length] ||" "" \
  unit 'unit/Utf8DecodingTest'
plant "C1 controls left unescaped" apps/CommandLine.cpp "c.codePoint <= 0x9F ? 0" \
  "c.codePoint <= 0x7F ? 0" unit 'unit/CommandLineTest'
plant "the printer's abort ends with status 1" platform/ProgramEnd.h \
  "end.way == RunEnd::Way::Quit || end.way == RunEnd::Way::PrinterAbort" \
  "end.way == RunEnd::Way::Quit" unit 'unit/.*RunEndTest'
plant "no hint after P found no printer" apps/ReaderMain.cpp \
  "end.code == ErrorCode::DeviceUnavailable" "end.code == -1" unit 'e2e/NoPrinterHintTest'
plant "the terminal not given back" apps/ReaderMain.cpp "  console.finish();" "" \
  unit 'e2e/.*(Restore|Lifecycle|NoPrinter)'
plant "right moves past column 80" platform/Console.cpp \
  "if (column_ < ScreenModel::Columns) ++column_;" "if (column_ <= ScreenModel::Columns) ++column_;" \
  unit 'unit/ConsoleTest'
plant "up never reaches row 1" platform/Console.cpp "if (row_ > 1) --row_;" "if (row_ > 2) --row_;" \
  unit 'unit/ConsoleTest'
plant "a bell a tenth of a second on is silent" platform/Console.cpp \
  "if (at - lastBell_ < kBellInterval) return;" "if (at - lastBell_ <= kBellInterval) return;" \
  unit 'unit/ConsoleBellTest'
plant "the micro sign's alias lost" platform/Cp437.cpp "{U'\\u03BC', 0xE6}" "{U'\\u03BD', 0xE6}" \
  unit 'unit/Cp437TableTest'
plant "4085 clusters read as FAT12" backends/disk/FatImage.cpp "l.clusters >= 4085" \
  "l.clusters > 4085" unit 'unit/Formats/FatImageFormats'
plant "FAT16 entries read two bytes on" backends/disk/FatImage.cpp "le16(fat_, std::uint64_t{n} * 2)" \
  "le16(fat_, std::uint64_t{n} * 2 + 2)" unit 'unit/Formats/FatImageFormats'
plant "the name's and extension's case bits swapped" backends/disk/FatImage.cpp \
  "part(0, 8, (caseBits & 0x08) != 0)" "part(0, 8, (caseBits & 0x10) != 0)" unit 'unit/FatImageTest'
plant "deleted entries read as files" backends/disk/FatImage.cpp \
  "if (first == 0xE5 || (attributes & 0x08) != 0) continue;" \
  "if ((attributes & 0x08) != 0) continue;" unit 'unit/FatImageTest'
plant "the 360 KB disk of DOS 1 with FATs of three sectors" backends/disk/FatImage.cpp \
  "{368640, 0xFD, 2, 112, 2}" "{368640, 0xFD, 2, 112, 3}" unit 'unit/Geometries/FatImageBpbLess'
plant "a hard link read as a file of its own" backends/disk/native/ArchiveFiles.cpp \
  "if (const char* linked = archive_entry_hardlink(entry)) {" \
  "if (const char* linked = nullptr) {" unit 'unit/ArchiveFilesTest'
plant "a licence line lost" platform/Console.cpp "// SPDX-License-Identifier: GPL-2.0-or-later" \
  "//" "$tree/tools/check-licence" "$tree"
plant "the viewer's core includes the shell" viewer/TextViewer.cpp '#include "viewer/TextViewer.h"' \
  '#include "viewer/TextViewer.h"
#include "shell/Program.h"' python3 "$tree/tools/check-layers" "$tree"

echo "planted-faults: $caught of $total faults caught" >&2
[ "$caught" -eq "$total" ]
