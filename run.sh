#!/usr/bin/env bash
# Installs what is missing, builds, and starts one edition (issue8 or issue10, default issue10) on
# a scratch copy of its sample disk: the reader leaves empty files for names it probes.
# `./run.sh web` builds the browser edition and serves it on 127.0.0.1 (port $BRUGNAFO_WEB_PORT,
# default 8000) with a plain static server.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
edition="${1:-issue10}"
case "$edition" in issue8|issue10|web) ;; *) echo "usage: $0 [issue8|issue10|web]" >&2; exit 2 ;; esac
"$root/tools/install-deps"
if [ "$edition" = web ]; then
  site="$("$root/web/build")"
  port="${BRUGNAFO_WEB_PORT:-8000}"
  echo "Serving the web edition at http://127.0.0.1:$port/ (Ctrl-C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target "$edition" >/dev/null
disk="$(mktemp -d "${TMPDIR:-/tmp}/brugnafo-$edition.XXXXXX")"
cp -r "$root/disks/$edition/." "$disk/"
cd "$disk"
exec "$root/build/$edition"
