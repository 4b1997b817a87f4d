#!/usr/bin/env bash
# Installs what is missing, builds, and starts one edition (issue8 or issue10, default issue10) on
# a scratch copy of its sample disk: the reader leaves empty files for names it probes.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
edition="${1:-issue10}"
case "$edition" in issue8|issue10) ;; *) echo "usage: $0 [issue8|issue10]" >&2; exit 2 ;; esac
"$root/tools/install-deps"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target "$edition" >/dev/null
disk="$(mktemp -d "${TMPDIR:-/tmp}/brugnafo-$edition.XXXXXX")"
cp -r "$root/disks/$edition/." "$disk/"
cd "$disk"
exec "$root/build/$edition"
