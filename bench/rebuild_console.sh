#!/usr/bin/env bash
# The cost of one change to platform/Console.h: builds everything (readers and tests) once in
# build-bench-rebuild, touches the header and times the rebuild of everything, the median of 3.
# SPDX-License-Identifier: GPL-2.0-or-later
#
#   bench/rebuild_console.sh [JOBS]   (default 6)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BRUGNAFO_BENCH_BUILD_DIR:-$root/build-bench-rebuild}"
jobs="${1:-6}"
cmake -S "$root" -B "$build" -DBRUGNAFO_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
times=()
for _ in 1 2 3; do
  touch "$root/platform/Console.h"
  start=$(date +%s.%N)
  cmake --build "$build" -j"$jobs" >/dev/null
  times+=("$(echo "$(date +%s.%N) - $start" | bc)")
done
median="$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)"
printf 'rebuild after touching platform/Console.h, -j%s: %.1f s (runs: %s)\n' "$jobs" "$median" \
  "${times[*]}"
