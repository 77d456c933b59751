#!/usr/bin/env bash
# How long the event loop is kept from its work (a 10 ms timer measuring its own lateness)
# while blocking file work runs; target: no delay above 50 ms. Each figure three times.
# Usage: bench/event_loop_latency.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
echo "Unpinned: the probe measures the event loop as the program runs it, beside whatever the machine does."
for run in 1 2 3; do
  printf 'run %s: ' "$run"
  "$build/bench/wendaro_preference_writes_bench"
done
