#!/usr/bin/env bash
# How long after its start a Wendaro instance appears in another host's nearby list, by
# multicast alone and by DNS-SD alone, measured on two test hosts of tests/netns (needs root).
#
#   usage: bench/discovery_announce_bench.sh [BUILD_DIR]   (default: build)
#
# Prints one "BENCH" line per means of discovery; the aim for multicast is under 1 s.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
program=$build/tests/test_discovery
[ -x "$program" ] || { echo "bench: $program not built (target test_discovery)" >&2; exit 1; }
WENDARO_BENCH=1 bash "$here/tests/netns/run_in_hosts.sh" -n 2 -t 300 -- \
  "$program" --gtest_filter=NetnsAnnounceBench.* 2>&1 | grep -E '^BENCH|FAILED|netns:'
