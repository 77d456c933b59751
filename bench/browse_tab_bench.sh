#!/usr/bin/env bash
# Browse tab benchmark on a virtual X display, inside a private network namespace: 200
# nearby computers reported by a fake discovery source, the list scrolled from top to
# bottom. Prints the longest frame of the scroll beside the median one.
#
# Usage: bench/browse_tab_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# Target: no frame over 50 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-${WENDARO_BUILD_DIR:-$here/../build}}" && pwd)
bin=$build/bench/wendaro_browse_tab_bench
[ -x "$bin" ] || { echo "missing $bin (build the wendaro_browse_tab_bench target)" >&2; exit 1; }
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$build"
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (package xvfb)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] || [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build"
fi
QT_QPA_PLATFORM=xcb AVAHI_COMPAT_NOWARN=1 "$bin" --gtest_brief=1 2>&1 | grep -v '^QStandardPaths'
