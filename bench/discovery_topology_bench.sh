#!/usr/bin/env bash
# How long until two Wendaro instances list each other on networks built like users'
# machines (the topologies of the netns tests: baseline, bridge and tunnel before eth0, a peer
# on a second NIC only, the announcement group dropped, all multicast dropped), measured on
# two test hosts of tests/netns (needs root; run it inside scripts/in-private-network.sh).
#
#   usage: bench/discovery_topology_bench.sh [BUILD_DIR]   (default: build)
#
# Prints one "BENCH" line per topology and means of discovery, the median of 3 rounds; the
# aim is within 500 ms of the later start everywhere multicast or DNS-SD gets through.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
program=$build/tests/test_discovery
[ -x "$program" ] || { echo "bench: $program not built (target test_discovery)" >&2; exit 1; }
for topology in baseline bridge-tunnel second-nic no-group no-multicast; do
  options=(-n 2 -t 400)
  command=("$program" --gtest_filter=NetnsTopologyBench.*)
  case $topology in
    baseline) ;;
    second-nic)
      options+=(-2 1,2)
      command=(sh "$here/tests/netns/second_nic.sh" "${command[@]}")
      ;;
    *) options+=(-b "sh $here/tests/netns/topology_setup.sh $topology") ;;
  esac
  WENDARO_BENCH=1 WENDARO_TOPOLOGY=$topology bash "$here/tests/netns/run_in_hosts.sh" "${options[@]}" -- \
    "${command[@]}" 2>&1 | grep -E '^BENCH|FAILED|netns:' || true
done
