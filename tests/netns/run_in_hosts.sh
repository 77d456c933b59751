#!/usr/bin/env bash
# Runs a command on a small private test network: HOSTS network namespaces ("test hosts"),
# each with eth0 = 192.0.2.K/24 (TEST-NET-1) on one bridge, multicast routed to eth0, its own
# D-Bus system bus and its own avahi-daemon. The bridge lives in a namespace of its own, so
# nothing touches the interfaces of the namespace this script is started in; that may be the
# machine's own or a private one (unshare -n, scripts/in-private-network.sh). Needs root.
#
#   usage: run_in_hosts.sh [-n HOSTS] [-t SECONDS] [-b SETUP] [-2 HOSTS] -- command [args...]
#
#   -b SETUP   a shell command run in each host (NETNS_HOST set) before its eth0 is made, so
#              that the interfaces it adds come first in the host's interface listing
#   -2 LIST    the hosts (comma-separated numbers) that also get eth1 = 10.77.0.K/24 on a
#              second bridge
#
# Without root it says so and exits 77, which the test runner counts as skipped.
#
# The command runs in host 1 with its time bounded (default 240 s; exit code 124 when it
# runs out). Inside it:
#   in-host K cmd...   runs cmd in host K (on PATH), with that host's bus
#   NETNS_HOSTS        the number of hosts; NETNS_HOST the current host's number
#   NETNS_ID           the prefix of this run's namespace names (<id>-h1.., <id>-sw)
#   NETNS_RUN_DIR      this run's folder (bus sockets, daemon logs; hK/avahi.pid is the pid
#                      of host K's avahi-daemon, for tests that take a host down abruptly)
# Everything started here is stopped and every namespace deleted when the script ends, also
# when it is interrupted. The command's exit code is the script's.
set -euo pipefail

hosts=2
limit=240
setup=
second_nic=
while [ $# -gt 0 ]; do
  case "$1" in
    -n) hosts=$2; shift 2 ;;
    -t) limit=$2; shift 2 ;;
    -b) setup=$2; shift 2 ;;
    -2) second_nic=,$2,; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ] || ! [[ $hosts =~ ^[0-9]+$ ]] || [ "$hosts" -lt 1 ] || [ "$hosts" -gt 50 ]; then
  echo "usage: $0 [-n HOSTS (1-50)] [-t SECONDS] -- command [args...]" >&2
  exit 64
fi
if [ "$(id -u)" != 0 ]; then
  echo "netns: skipped, test hosts need root" >&2
  exit 77
fi
for tool in ip dbus-daemon avahi-daemon timeout; do
  command -v "$tool" >/dev/null || { echo "netns: $tool is not installed" >&2; exit 1; }
done

id=wnd$$r$RANDOM
run_dir=$(mktemp -d /tmp/wendaro-netns.XXXXXX)
daemons=()

namespaces() {
  local k
  for k in $(seq 1 "$hosts"); do echo "$id-h$k"; done
  echo "$id-sw"
}

# Stops what this run started: the daemons by their pids, then whatever the command left
# running inside the test hosts, then the namespaces themselves.
cleanup() {
  local rc=$? ns pids p
  trap - EXIT INT TERM HUP
  set +e
  for p in "${daemons[@]}"; do kill "$p" 2>/dev/null; done
  for ns in $(namespaces); do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill $pids 2>/dev/null
  done
  for _ in $(seq 20); do
    local alive=0
    for p in "${daemons[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    for ns in $(namespaces); do [ -n "$(ip netns pids "$ns" 2>/dev/null)" ] && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for p in "${daemons[@]}"; do kill -9 "$p" 2>/dev/null; done
  for ns in $(namespaces); do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null
  done
  for ns in $(namespaces); do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$run_dir"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

wait_for() {  # tries, then a command that succeeds once ready (0.1 s between tries)
  local tries=$1; shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

if ! ip netns add "$id-sw" 2>"$run_dir/netns.err"; then
  echo "netns: cannot create network namespaces (root needed): $(cat "$run_dir/netns.err")" >&2
  exit 1
fi
ip -n "$id-sw" link add br0 type bridge
ip -n "$id-sw" link set br0 up
if [ -n "$second_nic" ]; then
  ip -n "$id-sw" link add br1 type bridge
  ip -n "$id-sw" link set br1 up
fi

for k in $(seq 1 "$hosts"); do
  ns=$id-h$k
  dir=$run_dir/h$k
  mkdir -p "$dir"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip -n "$ns" link set lo multicast on
  if [ -n "$setup" ]; then
    ip netns exec "$ns" env NETNS_HOST=$k sh -c "$setup" || { echo "netns: the set-up of host $k failed" >&2; exit 1; }
  fi
  ip -n "$ns" link add eth0 type veth peer name p$k netns "$id-sw"
  ip -n "$id-sw" link set p$k master br0
  ip -n "$id-sw" link set p$k up
  ip -n "$ns" addr add 192.0.2.$k/24 dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" route add 224.0.0.0/4 dev eth0
  if [[ $second_nic == *,$k,* ]]; then
    ip -n "$ns" link add eth1 type veth peer name q$k netns "$id-sw"
    ip -n "$id-sw" link set q$k master br1
    ip -n "$id-sw" link set q$k up
    ip -n "$ns" addr add 10.77.0.$k/24 dev eth1
    ip -n "$ns" link set eth1 up
  fi

  cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
  cat >"$dir/avahi.conf" <<EOF
[server]
host-name=host$k
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0,eth1
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
[reflector]
enable-reflector=no
EOF

  ip netns exec "$ns" dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
  daemons+=($!)
  wait_for 50 test -S "$dir/bus" || { echo "netns: the bus of host $k did not start:" >&2; cat "$dir/bus.log" >&2; exit 1; }
  # A tmpfs on /run inside this one process's mount namespace: the daemon's pid file and
  # socket stay private to the host.
  ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" sh -c \
    "mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && exec avahi-daemon -f '$dir/avahi.conf' --no-drop-root --no-chroot --no-rlimits --no-proc-title" \
    >"$dir/avahi.log" 2>&1 &
  daemons+=($!)
  # ip netns exec and sh exec into the daemon: the pid is the daemon's own.
  echo $! >"$dir/avahi.pid"
done

for k in $(seq 1 "$hosts"); do
  if ! wait_for 150 grep -q 'Server startup complete' "$run_dir/h$k/avahi.log"; then
    echo "netns: avahi-daemon of host $k did not start:" >&2
    cat "$run_dir/h$k/avahi.log" >&2
    exit 1
  fi
done

cat >"$run_dir/in-host" <<EOF
#!/bin/sh
# in-host K command...: runs the command in test host K.
[ \$# -ge 2 ] && [ "\$1" -ge 1 ] 2>/dev/null && [ "\$1" -le $hosts ] || { echo "usage: in-host 1..$hosts command..." >&2; exit 64; }
k=\$1; shift
exec ip netns exec $id-h\$k env DBUS_SYSTEM_BUS_ADDRESS=unix:path=$run_dir/h\$k/bus AVAHI_COMPAT_NOWARN=1 NETNS_HOST=\$k "\$@"
EOF
chmod +x "$run_dir/in-host"

export PATH="$run_dir:$PATH" NETNS_HOSTS=$hosts NETNS_ID=$id NETNS_RUN_DIR=$run_dir
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
set +e
timeout -k 5 "$limit" in-host 1 "$@" &
command_pid=$!
wait $command_pid
rc=$?
set -e
if [ $rc = 124 ]; then
  echo "netns: the command ran out of its $limit s" >&2
fi
exit $rc
