#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, 1280x800, 24 bits) and ends the
# display with it: on-x-display.sh <command> [arguments...].
#
# Commands started side by side each get their own display number: a number is claimed
# under a lock the kernel releases when its holder ends, then the X server takes it under
# its own lock file. `xvfb-run -a` only looks for a free number, so two can pick the same
# one and one server fails; and an X server picking its number itself (-displayfd) cannot
# tell a number taken in another network namespace, where each test runs.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (package xvfb)" >&2; exit 1; }
state=$(mktemp -d "${TMPDIR:-/tmp}/wendaro-x-XXXXXX")
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$state"' EXIT

display=
for number in $(seq 100 299); do
  exec 9>"/tmp/wendaro-x-display-$number.lock"
  flock -n 9 || continue
  # Another program's X server holds the number.
  [ -e "/tmp/.X$number-lock" ] && kill -0 "$(tr -d '[:space:]' < "/tmp/.X$number-lock" 2>/dev/null)" 2>/dev/null \
    && continue
  : > "$state/ready"
  Xvfb ":$number" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$state/ready" 2>"$state/log" &
  server=$!
  # The number is written once the server takes connections; a busy machine may take a while.
  for _ in $(seq 1200); do
    [ -s "$state/ready" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if [ -s "$state/ready" ]; then
    display=$number
    break
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
done
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$state/log" >&2
  exit 1
fi
status=0
DISPLAY=:$display "$@" || status=$?
exit "$status"
