#!/usr/bin/env bash
# Drawing cost of moving transfers: two test hosts in network namespaces, each with a
# virtual X display of its own, their link held at about 5 MB/s each way. The sending side
# uploads a file through the upload page and then downloads one in the browser's rows; the
# host serves both and shows the Recent tab with the incoming upload's card. Each side prints
# its CPU (all threads, in % of a core) and the frames its window draws per second during
# each phase; the rendering is the software rasteriser of the virtual display.
#
# Usage: bench/transfer_screens_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# WENDARO_BENCH_MIB (40): the size of each file; WENDARO_BENCH_RATE (40mbit): the link's rate.
# Aims: at most about 20 % of a core and 10 frames/s on each side while bytes move.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-${WENDARO_BUILD_DIR:-$here/../build}}" && pwd)
bin=$build/bench/wendaro_transfer_screens_bench
[ -x "$bin" ] || { echo "missing $bin (build the wendaro_transfer_screens_bench target)" >&2; exit 1; }
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$build"
fi
if [ -z "${NETNS_HOST:-}" ]; then
  exec bash "$here/../tests/netns/run_in_hosts.sh" -n 2 -t 600 -- bash "$0" "$build"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wendaro-transfer-screens-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
rate=${WENDARO_BENCH_RATE:-40mbit}
for host in 1 2; do
  in-host "$host" tc qdisc replace dev eth0 root tbf rate "$rate" burst 256kb latency 100ms
done
side() { # side NAME HOST: the bench binary as that side, on a display of its own
  in-host "$2" env WENDARO_BENCH_SIDE="$1" WENDARO_BENCH_FOLDER="$work" WENDARO_BENCH_MIB="${WENDARO_BENCH_MIB:-40}" \
    HOME="$work/$1" XDG_CONFIG_HOME="$work/$1/config" XDG_DATA_HOME="$work/$1/data" \
    QT_QPA_PLATFORM=xcb AVAHI_COMPAT_NOWARN=1 \
    bash "$here/../scripts/on-x-display.sh" "$bin" --gtest_brief=1 --gtest_filter="TransferScreensBench.*" 2>&1 \
    | grep -v '^QStandardPaths' > "$work/$1.out" || true
}
echo "link: $rate each way; files of ${WENDARO_BENCH_MIB:-40} MiB; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
side host 2 &
host_job=$!
side sender 1
wait "$host_job" || true
if ! grep -h 'of a core' "$work/sender.out" "$work/host.out"; then
  echo "no figures; what the two sides said:"
  tail -n 30 "$work/sender.out" "$work/host.out"
fi
echo "aims: at most about 20 % of a core and 10 frames/s on each side"
