#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test group:
# the native suite, the test-count and licence checks and the browser tests; with CI=true (as
# .ci/run sets it) also the format check, the install sets' check, the package check (as root),
# the suite under the sanitizers, a short fuzzing run and the fresh-system check (as root). Every
# group runs even when an earlier one failed; the end is one summary naming each group that
# failed or could not run, and the status is 1 when there is any.
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
build="${BRUGNAFO_BUILD_DIR:-$root/build-test}"
ci=false
[ "${CI:-}" = true ] && ci=true

summary=()  # one line per group, in the order they ran
failures=0

# Runs one group: a heading, the commands, and its verdict kept for the summary (and in $last).
last=0
group() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "== $name ==" >&2
  "$@" || status=$?
  last=$status
  local took="$(((SECONDS - start) / 60))m$(printf '%02d' $(((SECONDS - start) % 60)))s"
  if [ "$status" -eq 0 ]; then
    summary+=("  passed  $name ($took)")
  else
    summary+=("  FAILED  $name: status $status ($took)")
    failures=$((failures + 1))
    echo "test.sh: $name failed (status $status)" >&2
  fi
}
not_run() {
  summary+=("  FAILED  $1: not run, $2")
  failures=$((failures + 1))
  echo "test.sh: $1 not run: $2" >&2
}

build_native() {
  mkdir -p "$build"
  "$root/tools/progress" "$build/configure.log" "Configuring the build" \
    cmake -S "$root" -B "$build" -DBRUGNAFO_WERROR=ON "$@" &&
    "$root/tools/progress" "$build/build.log" "Building the readers and the tests" \
      cmake --build "$build" -j"$(nproc)"
}
# One line per test process as it ends, with the count so far (ctest's "Start" lines left out);
# a failure shows its output.
native_suite() {
  rm -rf "$build/tests/results"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300) |
    grep -v '^ *Start  *[0-9]*: '
}
has_chromium() { [ -n "${BRUGNAFO_CHROMIUM:-}" ] || [ -x "$(command -v chromium || true)" ]; }

group "installing what is missing" "$root/tools/install-deps" --tests --web
group "native build" build_native "$@"
built=true
[ "$last" -eq 0 ] || built=false
if $built; then
  group "native suite" native_suite
  group "test count" "$root/tools/check-test-count" "$build"
else
  not_run "native suite" "the native build failed"
  not_run "test count" "the native build failed"
fi
group "licence lines" "$root/tools/check-licence" "$root"
if ! has_chromium; then
  not_run "browser tests" "Debian's chromium is missing (tools/install-deps --tests --web installs it; BRUGNAFO_CHROMIUM names another)"
elif ! $built; then
  not_run "browser tests" "they compare with the native build's brugnafo-web-oracle, which failed to build"
else
  group "browser tests" "$root/web/run-tests" "$build"  # the browser edition, in headless Chromium
fi

# ---- CI only ---------------------------------------------------------------------------------
if $ci; then
  group "format" "$root/tools/check-format"
  group "install sets" "$root/tools/check-install-sets"
  if [ "$(id -u)" -eq 0 ]; then
    group "package" "$root/tools/check-package"
  else
    not_run "package" "it installs the package with dpkg, which needs root"
  fi
  group "sanitizers" env BRUGNAFO_SANITIZE_BUILD_DIR="${BRUGNAFO_SANITIZE_BUILD_DIR:-$root/build-sanitize}" \
    "$root/tools/test-sanitized"
  group "fuzzing" env BRUGNAFO_FUZZ_BUILD_DIR="${BRUGNAFO_FUZZ_BUILD_DIR:-$root/build-fuzz}" \
    "$root/tools/fuzz-short" "${BRUGNAFO_FUZZ_SECONDS:-60}"
  # The README's two commands on a bare Debian 12 (debootstrap, chroot and mounts: root only).
  if [ "$(id -u)" -eq 0 ]; then
    group "fresh system" "$root/tools/check-fresh-system"
  else
    not_run "fresh system" "it makes a Debian system with debootstrap, which needs root"
  fi
fi
# ---- end of the CI-only steps ----------------------------------------------------------------

echo "== summary ==" >&2
printf '%s\n' "${summary[@]}" >&2
if [ "$failures" -gt 0 ]; then
  echo "test.sh: $failures of ${#summary[@]} groups failed" >&2
  exit 1
fi
echo "test.sh: all ${#summary[@]} groups passed" >&2
