#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/install-deps"
build="${BRUGNAFO_BUILD_DIR:-$root/build-test}"
cmake -S "$root" -B "$build" -DBRUGNAFO_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then "$root/tools/check-package"; fi
