#!/usr/bin/env bash
# Runs one of the window benchmarks (a gtest binary in the build's bench/ folder) on a
# virtual X display, inside a private network namespace.
#
# Usage: bench/on_virtual_display.sh <bench-binary> [build-dir]
#        (default build: $WENDARO_BUILD_DIR or ./build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$1
build=$(cd "${2:-${WENDARO_BUILD_DIR:-$here/../build}}" && pwd)
bin=$build/bench/$name
[ -x "$bin" ] || { echo "missing $bin (build the $name target)" >&2; exit 1; }
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$name" "$build"
fi
if [ -z "${DISPLAY:-}" ] || [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 bash "$here/../scripts/on-x-display.sh" bash "$0" "$name" "$build"
fi
QT_QPA_PLATFORM=xcb AVAHI_COMPAT_NOWARN=1 "$bin" --gtest_brief=1 2>&1 | grep -v '^QStandardPaths'
