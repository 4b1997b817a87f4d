#!/usr/bin/env bash
# The cost of one change to platform/Console.h: builds everything (readers and tests) once in
# build-bench-rebuild, touches the header and times the rebuild of everything, the median of 3:
# the time it takes and the processor time it costs (user and system, all the compilers and
# linkers together), with the load average it ran under.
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
cpus=()
loads=()
for _ in 1 2 3; do
  touch "$root/platform/Console.h"
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  out="$( { /usr/bin/time -f '%e %U %S' cmake --build "$build" -j"$jobs" >/dev/null; } 2>&1 | tail -1)"
  read -r wall user system <<<"$out"
  times+=("$wall")
  cpus+=("$(echo "$user + $system" | bc)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
printf 'rebuild after touching platform/Console.h, -j%s: %.1f s, %.1f s of processor time ' \
  "$jobs" "$(median "${times[@]}")" "$(median "${cpus[@]}")"
printf '(runs: %s s; %s s of processor time; load average %s)\n' "${times[*]}" "${cpus[*]}" \
  "${loads[*]}"
