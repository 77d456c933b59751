#!/usr/bin/env bash
# Runs a command in a network namespace of its own: only a loopback interface, up, with
# multicast routed to it. Wendaro announces itself on every interface, so neither the
# tests nor a trial run may see the machine's real network.
set -euo pipefail
# --new makes a namespace even inside one of these: ctest runs each test in its own, so
# that tests side by side never share a port.
fresh=0
if [ "${1:-}" = --new ]; then
  fresh=1
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--new] command [args...]" >&2; exit 64; }
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" = 1 ] && [ "$fresh" = 0 ]; then
  exec "$@"
fi
flags=(-n)
[ "$(id -u)" -eq 0 ] || flags=(-r -n)
# D-Bus crosses network namespaces: a DNS-SD registration sent to the machine's own
# avahi-daemon would be published on the real network. Point the system bus nowhere;
# the multi-host harness gives each test host a bus of its own.
exec unshare "${flags[@]}" env WENDARO_IN_PRIVATE_NETWORK=1 \
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/wendaro-private-network bash -c '
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo 2>/dev/null || true
  # The tests listen on fixed ports from 40000 to 41999 and at 53317 and above, some after
  # their own connections went out: the kernel picks the ports of those connections from
  # between, so that a connection never holds a port a test is about to listen on.
  echo "42000 52999" > /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  exec "$@"' bash "$@"
