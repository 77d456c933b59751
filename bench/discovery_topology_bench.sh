#!/usr/bin/env bash
# How long until two Wendaro instances list each other on networks built like users'
# machines (the topologies of the netns tests: baseline, bridge and tunnel before eth0, a peer
# on a second NIC only, the announcement group dropped, all multicast dropped), measured on
# two test hosts of tests/netns (needs root; run it inside scripts/in-private-network.sh).
#
#   usage: bench/discovery_topology_bench.sh [BUILD_DIR]   (default: build)
#
# Prints "BENCH" lines per topology and means of discovery, each the median of 3 rounds: once
# with this side starting right after the peer's server, and once with the peer up for 1.5 s
# first. The aim is within 500 ms of the later start everywhere multicast or DNS-SD gets
# through. By DNS-SD alone the first figure cannot get there when both start together: a
# daemon announces a newly registered service only after probing its name, about 0.75 s
# after the registration, so neither side sees the other's service before that; the second
# figure is the time this system itself takes. The failure of a round is printed whole.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
program=$build/tests/test_discovery
[ -x "$program" ] || { echo "bench: $program not built (target test_discovery)" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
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
    "${command[@]}" >"$log" 2>&1 || true
  if grep -q 'FAILED' "$log"; then
    cat "$log"
  else
    grep -E '^BENCH|netns:' "$log" || true
  fi
done
