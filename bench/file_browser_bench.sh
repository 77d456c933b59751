#!/usr/bin/env bash
# File browser benchmark on a virtual X display, inside a private network namespace: a
# second instance on loopback shares a folder of 2000 files; the browser opens it in the grid
# and scrolls it from top to bottom. Prints the time until the grid shows the first tiles,
# beside the bare listing request of the same run, and the longest frame of the scroll.
#
# Usage: bench/file_browser_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# Targets: first rows under 300 ms, no frame over 50 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-${WENDARO_BUILD_DIR:-$here/../build}}" && pwd)
bin=$build/bench/wendaro_file_browser_bench
[ -x "$bin" ] || { echo "missing $bin (build the wendaro_file_browser_bench target)" >&2; exit 1; }
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$build"
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (package xvfb)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] || [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build"
fi
QT_QPA_PLATFORM=xcb AVAHI_COMPAT_NOWARN=1 "$bin" --gtest_brief=1 2>&1 | grep -v '^QStandardPaths'
