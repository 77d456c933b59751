#!/usr/bin/env bash
# The program holds every area's static library in whole: after a build, it must be no older
# than any of them, or a change to an area would be built and tested but never reach the
# program a person starts.
set -euo pipefail
build=${WENDARO_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
program=$build/Wendaro
[ -f "$program" ] || { echo "SKIPPED: $program is not built"; exit 0; }
stale=0
for area in "$build"/src/app/libapp_*.a "$build"/src/app/libApp.a; do
  [ -f "$area" ] || continue
  if [ "$area" -nt "$program" ]; then
    echo "not ok - $(basename "$area") is newer than the program: it runs an older build of it"
    stale=1
  fi
done
[ "$stale" = 0 ] || exit 1
echo "ok - the program is no older than any area library"
