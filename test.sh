#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test. Each
# long step says what it does and how far it is; a failed step shows its log.
# With CI=true (as .ci/run sets it) also the format check, the install sets' check, the package
# check (as root), the suite under the sanitizers and a short fuzzing run.
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/install-deps" --tests --web
build="${BRUGNAFO_BUILD_DIR:-$root/build-test}"
mkdir -p "$build"
"$root/tools/progress" "$build/configure.log" "Configuring the build" \
  cmake -S "$root" -B "$build" -DBRUGNAFO_WERROR=ON "$@"
"$root/tools/progress" "$build/build.log" "Building the readers and the tests" \
  cmake --build "$build" -j"$(nproc)"
cd "$build"
# One line per test process as it ends, with the count so far (ctest's "Start" lines left out);
# a failure shows its output.
echo "Running the tests (ctest)..." >&2
rm -rf "$build/tests/results"
ctest --output-on-failure -j"$(nproc)" --timeout 300 | grep -v '^ *Start  *[0-9]*: '
"$root/tools/check-test-count" "$build"
"$root/tools/check-licence" "$root"  # the licence line in every source file
if [ -z "${BRUGNAFO_CHROMIUM:-}" ] && ! command -v chromium >/dev/null; then
  echo "test.sh: the browser tests need Debian's chromium, which is missing:" \
    "tools/install-deps --tests --web installs it (or BRUGNAFO_CHROMIUM names another)" >&2
  exit 1
fi
echo "Running the browser tests (web/run-tests)..." >&2
"$root/web/run-tests" "$build"  # the browser edition, in headless Chromium
if [ "${CI:-}" = true ]; then "$root/tools/check-format"; fi
if [ "${CI:-}" = true ]; then "$root/tools/check-install-sets"; fi
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then "$root/tools/check-package"; fi

# ---- CI only: the suite under AddressSanitizer and UBSan, then a short fuzzing run ----------
if [ "${CI:-}" = true ]; then
  BRUGNAFO_SANITIZE_BUILD_DIR="${BRUGNAFO_SANITIZE_BUILD_DIR:-$root/build-sanitize}" \
    "$root/tools/test-sanitized"
  BRUGNAFO_FUZZ_BUILD_DIR="${BRUGNAFO_FUZZ_BUILD_DIR:-$root/build-fuzz}" \
    "$root/tools/fuzz-short" "${BRUGNAFO_FUZZ_SECONDS:-60}"
fi
# ---- end of the CI-only sanitizer and fuzzing steps -----------------------------------------
