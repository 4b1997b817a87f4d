#!/usr/bin/env bash
# The layer check fails on an include that points up, one that points across, and a device
# header in the platform core; and passes on a tree whose includes all point down.
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
check="$1/tools/check-layers"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

plant() {  # plant FILE LINE: a one-file tree
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" > "$tree/$1"
}
expect_fault() {
  plant "$1" "$2"
  if out="$("$check" "$tree" 2>&1)"; then echo "not caught: $1: $2"; exit 1; fi
  grep -qF "$1:1:" <<<"$out" || { echo "fault not named: $out"; exit 1; }
}

expect_fault viewer/TextViewer.h '#include "shell/Program.h"'
expect_fault printing/PrintJob.cpp '#include "viewer/TextViewer.h"'
expect_fault state/ProgramState.h '#include "editions/Editions.h"'
expect_fault editions/issue8/Issue8Edition.cpp '#include "printing/PrintJob.h"'
expect_fault platform/Console.cpp '#include "backends/terminal/TerminalHost.h"'
expect_fault platform/Console.cpp '#include <alsa/asoundlib.h>'
expect_fault platform/FileStore.cpp '#include <fcntl.h>'
expect_fault apps/issue8.cpp '#include "tests/support/ProgramFixture.h"'
expect_fault web/site/SiteData.cpp '#include "tests/support/ProgramFixture.h"'
expect_fault tools/screenshots/ScreenCapture.cpp '#include "tests/support/DosText.h"'
expect_fault backends/headless/HeadlessHost.cpp '#include "shell/Program.h"'
expect_fault backends/sound/AlsaSound.cpp '#include "backends/palette/VgaPalette.h"'

plant shell/Program.cpp '#include "viewer/TextLoader.h"'
"$check" "$tree" >/dev/null
plant backends/terminal/TerminalHost.cpp '#include <term.h>'
"$check" "$tree" >/dev/null
plant backends/disk/FolderDisk.cpp '#include <fcntl.h>'
"$check" "$tree" >/dev/null
plant backends/web/WebHost.cpp '#include "backends/palette/VgaPalette.h"'
"$check" "$tree" >/dev/null
plant apps/SiteReader.cpp '#include "apps/HeadlessReader.h"'
"$check" "$tree" >/dev/null
echo "the layer check catches every planted include"
