#!/usr/bin/env bash
# Installs what building and running need, builds both readers, man pages and changelog (so
# `cmake --install build` works afterwards), and starts one edition (issue8 or issue10, default
# issue10) on a scratch copy of its sample disk in ${TMPDIR:-/tmp}/brugnafo-EDITION.XXXXXX,
# which is removed when the reader ends. The exit status is the reader's.
# `./run.sh web` builds the browser edition and serves it on 127.0.0.1 (port $BRUGNAFO_WEB_PORT,
# default 8000) with a plain static server, printing the address.
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
edition="${1:-issue10}"
case "$edition" in issue8|issue10|web) ;; *) echo "usage: $0 [issue8|issue10|web]" >&2; exit 2 ;; esac
[ $# -le 1 ] || { echo "usage: $0 [issue8|issue10|web]" >&2; exit 2; }
if [ "$edition" = web ]; then
  "$root/tools/install-deps" --web
  site="$("$root/web/build")"
  port="${BRUGNAFO_WEB_PORT:-8000}"
  echo "Serving the web edition at http://127.0.0.1:$port/ (Ctrl-C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
fi
"$root/tools/install-deps"
"$root/tools/build-readers" "$root/build"

disk="$(mktemp -d "${TMPDIR:-/tmp}/brugnafo-$edition.XXXXXX")"
trap 'rm -rf -- "$disk"' EXIT
# A hang-up, Ctrl-C or SIGTERM reaches the reader too; the script waits for it to give the
# terminal back and end, then removes the copy and ends by the same signal.
ending_signal=""
for signal in HUP INT TERM; do trap "ending_signal=$signal" "$signal"; done
cp -r "$root/disks/$edition/." "$disk/"

status=0
"$root/build/$edition" "$disk" || status=$?
rm -rf -- "$disk"
trap - EXIT HUP INT TERM
if [ -z "$ending_signal" ] && [ "$status" -gt 128 ]; then
  case "$((status - 128))" in 1) ending_signal=HUP ;; 2) ending_signal=INT ;; 15) ending_signal=TERM ;; esac
fi
[ -z "$ending_signal" ] || kill -s "$ending_signal" $$
exit "$status"
