#!/usr/bin/env bash
# The program against a hello flood, beside the hostile load bench: 900 strangers, each from an
# address of its own and with a certificate of its own, say hello while a paired device lists
# a folder, then leave with an exit announcement; twice. Prints the paired device's p50 and p99
# before, during and after each flood, the program's resident memory before, during and after
# it, and the CPU time the program spends per hello while the nearby list fills beside the
# time once it is full (the list's update costs should not grow with its size: ratio near 1,
# with the cards the Browse tab draws for each computer included). The driver is the one the
# test tests/shell/hello_flood_test.sh checks the claims with.
#
# Usage: bench/hello_flood_bench.sh [build-dir] [addresses]   (default: $WENDARO_BUILD_DIR or
# ./build, 900)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-${WENDARO_BUILD_DIR:-$here/../build}}" && pwd)
addresses=${2:-900}
[ -x "$build/Wendaro" ] || { echo "missing $build/Wendaro (build the Wendaro target)" >&2; exit 1; }
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$build" "$addresses"
fi
if [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 bash "$here/../scripts/on-x-display.sh" bash "$0" "$build" "$addresses"
fi
unset QT_QPA_PLATFORM
work=$(mktemp -d "${TMPDIR:-/tmp}/wendaro-hello-flood-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/../tests/shell/hello_flood_peers.py" --program "$build/Wendaro" --work "$work" \
  --addresses "$addresses"
