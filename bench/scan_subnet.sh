#!/usr/bin/env bash
# Times a full scan of a /24 in which one other instance answers, on the private test
# network of tests/netns (needs root), and prints it beside the bound that the probe pool
# (85 at a time on a desktop) and the probe time-outs (2 s to connect, 2 s for the answer)
# give. Usage: bench/scan_subnet.sh [build folder, default build]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
export QT_QPA_PLATFORM=offscreen AVAHI_COMPAT_NOWARN=1 WENDARO_BENCH=1
bash "$here/tests/netns/run_in_hosts.sh" -n 2 -t 180 -- \
  "$build/tests/test_discovery" --gtest_filter='NetnsScanBench.*' | grep -E '^BENCH|FAILED|PASSED'
