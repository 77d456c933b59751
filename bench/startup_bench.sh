#!/usr/bin/env bash
# Start-up time and idle memory of the program on a virtual X display: the time from launch
# to the home shell's first frame (first run, which makes the device identity, and a later
# run), a second start handing over to the first, and the resident memory after some idle
# seconds. Aims: under 1 s and under 150 MiB.
# Usage: bench/startup_bench.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$@"
fi
if [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 bash "$here/../scripts/on-x-display.sh" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
program=${1:-$here/../build}/Wendaro
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
idle_seconds=${WENDARO_BENCH_IDLE_SECONDS:-5}

# Sets $ms to the milliseconds to the first frame and leaves the process running in $pid.
launch() {
  local log=$1 started deadline
  started=$(date +%s%N)
  # Bounded by the clock, not by a count of polls: on a busy machine each poll takes longer.
  deadline=$(( $(date +%s) + 30 ))
  "$program" -v >"$log" 2>&1 &
  pid=$!
  while [ "$(date +%s)" -lt "$deadline" ]; do
    if grep -q 'Home shell drew its first frame' "$log"; then
      ms=$(( ($(date +%s%N) - started) / 1000000 ))
      return
    fi
    sleep 0.01
  done
  echo "no first frame within 30 s" >&2
  kill -TERM "$pid"
  exit 1
}

# A program that does not end within 30 s of SIGTERM hangs on its way out: say so and end
# the bench instead of waiting for ever.
stop() {
  local watchdog status=0
  kill -TERM "$pid"
  (sleep 30 && kill -KILL "$pid" 2>/dev/null) &
  watchdog=$!
  wait "$pid" || status=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  if [ "$status" = 137 ]; then
    echo "the program did not end within 30 s of SIGTERM" >&2
    exit 1
  fi
}

launch "$work/first.log"
first=$ms
stop
launch "$work/again.log"
again=$ms
# A second start hands over to the running one and ends.
started=$(date +%s%N)
"$program" >"$work/second.log" 2>&1 || true
second=$(( ($(date +%s%N) - started) / 1000000 ))
sleep "$idle_seconds"
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
# A virtual display renders OpenGL in software (Mesa's LLVM rasterizer): its share is shown
# apart, since a GPU driver replaces it.
rasterizer_kib=$(awk '/^[0-9a-f]+-[0-9a-f]+ / {name = $6} /^Rss:/ && name ~ /libLLVM|dri\// {sum += $2} END {print sum + 0}' "/proc/$pid/smaps")
stop
echo "first frame, first run: $first ms"
echo "first frame, later run: $again ms"
echo "second start, showing the first window and ending: $second ms (aim: under 1 s)"
echo "resident memory after ${idle_seconds} s idle: $((rss_kib / 1024)) MiB, of which the software OpenGL rasterizer $((rasterizer_kib / 1024)) MiB"
