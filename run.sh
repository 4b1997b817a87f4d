#!/usr/bin/env bash
# Installs what building and running need, builds both readers, man pages and changelog (so
# `cmake --install build` works afterwards), and starts one edition (issue8 or issue10, default
# issue10) on a disk: the edition's sample disk, or DISK. A folder is read from a scratch copy in
# ${TMPDIR:-/tmp}/brugnafo-EDITION.XXXXXX, removed when the reader ends (the reader leaves empty
# files for the names it probes); an image or archive is passed as it is, since nothing writes
# it. The exit status is the reader's. When nothing changed since the last start, the package
# checks and the build are skipped.
# `./run.sh web` builds the browser edition and serves it on 127.0.0.1 (port $BRUGNAFO_WEB_PORT,
# default 8000) with tools/serve-web, printing the address once it listens.
# Every refusal (usage, no terminal, no such disk, a bad or taken port) comes before any install
# or build.
# SPDX-License-Identifier: GPL-2.0-or-later
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
usage() { echo "usage: $0 [issue8|issue10 [DISK]] | $0 web" >&2; exit 2; }
edition="${1:-issue10}"
case "$edition" in
  issue8|issue10) [ $# -le 2 ] || usage ;;
  web) [ $# -le 1 ] || usage ;;
  *) usage ;;
esac

# The web port's check, as tools/serve-web makes it; a machine without Python yet gets the same
# check from the shell, so that it too refuses before installing anything.
check_web_port() {
  if command -v python3 >/dev/null; then
    "$root/tools/serve-web" --check-port
    return
  fi
  local text="${BRUGNAFO_WEB_PORT:-8000}"
  if ! [[ "$text" =~ ^[0-9]{1,5}$ ]] || [ "$((10#$text))" -lt 1 ] || [ "$((10#$text))" -gt 65535 ]; then
    echo "serve-web: BRUGNAFO_WEB_PORT=$(printf %q "$text") is not a port: give a number from 1 to 65535" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$((10#$text))") 2>/dev/null; then
    echo "serve-web: port $((10#$text)) is in use; set BRUGNAFO_WEB_PORT to pick another" >&2
    exit 1
  fi
}

if [ "$edition" = web ]; then
  check_web_port
  "$root/tools/install-deps" --web
  # The canonical links and the sitemap name the address it is served from.
  site="$("$root/web/build" --site-url "http://127.0.0.1:${BRUGNAFO_WEB_PORT:-8000}/")"
  exec "$root/tools/serve-web" "$site"
fi

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "$0: $edition needs a terminal: standard input and output must both be a terminal" >&2
  exit 1
fi
given_disk="${2:-}"
if [ -n "$given_disk" ] && [ ! -d "$given_disk" ] && [ ! -f "$given_disk" ]; then
  echo "$0: $given_disk: no such folder, image or archive" >&2
  exit 2
fi

# issue8 prints through the print service (CUPS) when BRUGNAFO_PRINTER says cups or cups:QUEUE,
# or is unset and there is no /dev/lp0. A note says so before the start when no print service
# answers where the client library would look: CUPS_SERVER (a socket path or HOST[:PORT]), else
# /run/cups/cups.sock, else localhost:631.
print_service_answers() {
  local server="${CUPS_SERVER:-}" host port
  if [ -z "$server" ]; then
    [ -S /run/cups/cups.sock ] && return 0
    server=localhost:631
  fi
  if [ "${server:0:1}" = / ]; then
    [ -S "$server" ]
    return
  fi
  host="${server%%:*}"
  port="${server##*:}"
  [ "$port" != "$server" ] && [[ "$port" =~ ^[0-9]+$ ]] || port=631
  timeout 1 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "$host" "$port" 2>/dev/null
}
if [ "$edition" = issue8 ]; then
  printer="${BRUGNAFO_PRINTER:-}"
  if { [ -z "$printer" ] && [ ! -e /dev/lp0 ]; } || [ "$printer" = cups ] || [ "${printer:0:5}" = cups: ]; then
    if ! print_service_answers; then
      as_root=""  # root runs the commands as they are, anyone else through sudo
      [ "$(id -u)" = 0 ] || as_root="sudo "
      if command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ]; then
        fix="start it: ${as_root}service cups start (with systemd: ${as_root}systemctl start cups)"
      else
        fix="install and start it: ${as_root}apt-get install cups; ${as_root}service cups start"
      fi
      echo "$0: note: issue8 prints through the print service (CUPS), which is not running, so P" \
        "cannot print; $fix; or set BRUGNAFO_PRINTER (README, \"Printing\"; man issue8)" >&2
    fi
  fi
fi

# The tones go through ALSA, and silently when no sound device opens: a note says so before the
# start when there is none (no /dev/snd/pcm*, no sound server socket), or none this user may open.
sound_devices=(/dev/snd/pcm*)
sound_server=false
for socket_path in "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}"/{pulse/native,pipewire-0}; do
  [ -S "$socket_path" ] && sound_server=true
done
if [ "${BRUGNAFO_SOUND:-}" != off ] && [ -z "${BRUGNAFO_SOUND_DEVICE:-}" ] && ! $sound_server; then
  if [ ! -e "${sound_devices[0]}" ]; then
    echo "$0: note: no sound device (no /dev/snd/pcm*), so the tones are not heard (their timing" \
      "stays); BRUGNAFO_SOUND=off starts without this note" >&2
  elif ! (for device in "${sound_devices[@]}"; do [ -r "$device" ] && [ -w "$device" ] && exit 0; done
          exit 1); then
    echo "$0: note: this user may not open the sound devices in /dev/snd, so the tones are not" \
      "heard; sudo adduser $(id -un) audio, then log in again (or BRUGNAFO_SOUND=off)" >&2
  fi
fi

# The stamp's time is when the last successful install check and build began: a file of the
# project changed since then, or a Debian package installed or removed, starts them again.
build="$root/build"
stamp="$build/.run-stamp"
up_to_date() {
  [ -f "$stamp" ] && [ -x "$build/issue8" ] && [ -x "$build/issue10" ] &&
    [ ! /var/lib/dpkg/status -nt "$stamp" ] &&
    [ -z "$(find "$root" \( -path "$root/build*" -o -path "$root/.git" -o -path "$root/web/node_modules" \
             \) -prune -o -newer "$stamp" -print -quit)" ]
}
if ! up_to_date; then
  mkdir -p "$build"
  rm -f "$stamp"
  touch "$stamp.new"
  "$root/tools/install-deps"
  "$root/tools/build-readers" "$build"
  mv "$stamp.new" "$stamp"
fi

if [ -n "$given_disk" ] && [ -f "$given_disk" ]; then
  exec "$build/$edition" -- "$given_disk"
fi

disk="$(mktemp -d "${TMPDIR:-/tmp}/brugnafo-$edition.XXXXXX")"
trap 'rm -rf -- "$disk"' EXIT
# A hang-up, Ctrl-C or SIGTERM reaches the reader too; the script waits for it to give the
# terminal back and end, then removes the copy and ends by the same signal.
ending_signal=""
for signal in HUP INT TERM; do trap "ending_signal=$signal" "$signal"; done
cp -r "${given_disk:-$root/disks/$edition}/." "$disk/"

status=0
"$build/$edition" -- "$disk" || status=$?
rm -rf -- "$disk"
trap - EXIT HUP INT TERM
if [ -z "$ending_signal" ] && [ "$status" -gt 128 ]; then
  case "$((status - 128))" in 1) ending_signal=HUP ;; 2) ending_signal=INT ;; 15) ending_signal=TERM ;; esac
fi
[ -z "$ending_signal" ] || kill -s "$ending_signal" $$
exit "$status"
