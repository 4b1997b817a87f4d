#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test.
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/install-deps" --tests --web
build="${BRUGNAFO_BUILD_DIR:-$root/build-test}"
cmake -S "$root" -B "$build" -DBRUGNAFO_WERROR=ON "$@" >/dev/null
# The build's progress goes to a log, shown in full when the build fails.
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
cd "$build"
# One line per test process (ctest's "Start" lines left out); a failure shows its output.
rm -rf "$build/tests/results"
ctest --output-on-failure -j"$(nproc)" --timeout 300 | grep -v '^ *Start  *[0-9]*: '
"$root/tools/check-test-count" "$build"
"$root/web/run-tests" "$build"  # the browser edition, in headless Chromium
if [ "${CI:-}" = true ]; then "$root/tools/check-format"; fi
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then "$root/tools/check-package"; fi

# ---- CI only: the suite under AddressSanitizer and UBSan, then a short fuzzing run ----------
if [ "${CI:-}" = true ]; then
  BRUGNAFO_SANITIZE_BUILD_DIR="${BRUGNAFO_SANITIZE_BUILD_DIR:-$root/build-sanitize}" \
    "$root/tools/test-sanitized"
  BRUGNAFO_FUZZ_BUILD_DIR="${BRUGNAFO_FUZZ_BUILD_DIR:-$root/build-fuzz}" \
    "$root/tools/fuzz-short" "${BRUGNAFO_FUZZ_SECONDS:-60}"
fi
# ---- end of the CI-only sanitizer and fuzzing steps -----------------------------------------
