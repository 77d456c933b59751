#!/usr/bin/env bash
# The program with its full home shell on a virtual X display: the time from launch to the
# home shell's first frame and the resident memory after some idle seconds, beside an empty
# Qt Quick window measured in the same run (the floor of any Qt Quick program here), and
# then the start-up bench's own figures. Aims: under 1 s and under 150 MiB.
# Usage: bench/home_shell_bench.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$@"
fi
if [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
build=${1:-$here/../build}
program=$build/Wendaro
reference=$build/bench/wendaro_quick_window_reference
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
idle_seconds=${WENDARO_BENCH_IDLE_SECONDS:-5}
runs=${WENDARO_BENCH_RUNS:-3}

# Starts the command, waits for the line that marks its first frame; sets $ms and $pid.
launch() {
  local log=$1 marker=$2 started
  shift 2
  started=$(date +%s%N)
  "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 3000); do
    if grep -q "$marker" "$log"; then
      ms=$(( ($(date +%s%N) - started) / 1000000 ))
      return
    fi
    sleep 0.01
  done
  echo "no first frame within 30 s: $*" >&2
  kill -TERM "$pid"
  exit 1
}

# A program that does not end within 10 s of SIGTERM is killed, so that the figures still
# come; the run says so.
stop() {
  kill -TERM "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "note: pid $pid did not end within 10 s of SIGTERM; killed" >&2
    kill -KILL "$pid"
  fi
  wait "$pid" || true
}

rss_mib() {
  awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$1/status"
}

# The best of a few runs each, so that a busy machine weighs less; the first run of the
# program makes its identity and is not counted.
launch "$work/first.log" 'Home shell drew its first frame' "$program" -v
stop
best_shell=999999
best_reference=999999
for run in $(seq 1 "$runs"); do
  launch "$work/shell-$run.log" 'Home shell drew its first frame' "$program" -v
  if [ "$ms" -lt "$best_shell" ]; then best_shell=$ms; fi
  if [ "$run" -eq "$runs" ]; then
    sleep "$idle_seconds"
    shell_rss=$(rss_mib "$pid")
  fi
  stop
  launch "$work/reference-$run.log" 'first frame' "$reference"
  if [ "$ms" -lt "$best_reference" ]; then best_reference=$ms; fi
  if [ "$run" -eq "$runs" ]; then
    sleep "$idle_seconds"
    reference_rss=$(rss_mib "$pid")
  fi
  stop
done
echo "home shell, launch to first frame: $best_shell ms (aim: under 1000 ms)"
echo "empty Qt Quick window, launch to first frame: $best_reference ms"
echo "first frame ratio, home shell / empty window: $(awk -v a="$best_shell" -v b="$best_reference" 'BEGIN {printf "%.2f", a / b}')"
echo "home shell, resident memory after ${idle_seconds} s idle: $shell_rss MiB (aim: under 150 MiB)"
echo "empty Qt Quick window, resident memory after ${idle_seconds} s idle: $reference_rss MiB"
echo "--- the start-up bench, same build:"
# Bounded: a program that does not end on SIGTERM would hold it forever.
if ! WENDARO_BENCH_IDLE_SECONDS=$idle_seconds timeout 180 bash "$here/startup_bench.sh" "$build"; then
  echo "the start-up bench did not complete"
fi
