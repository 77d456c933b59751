#!/usr/bin/env bash
# The program with its full home shell on a virtual X display: the time from launch to the
# home shell's first frame and the resident memory after some idle seconds, beside an empty
# Qt Quick window measured in the same run (the floor of any Qt Quick program here), and
# then the start-up bench's own figures. Aims: under 1 s and under 150 MiB.
# Measured as a returning user starts it (the welcome pages done, the home shell shown), and
# once more as on the very first start, with the welcome pages over the home shell.
# Usage: bench/home_shell_bench.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$@"
fi
if [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 bash "$here/../scripts/on-x-display.sh" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
build=$(cd "${1:-$here/../build}" && pwd)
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

# Where a process's resident memory lies, in MiB: the software OpenGL rasterizer's code
# (Mesa's LLVM and driver, replaced by a GPU driver elsewhere), the program's own library,
# the other files mapped (Qt, OpenSSL, fonts, ...) and the memory it allocated (heaps,
# stacks, textures of the rasterizer).
rss_parts() {
  awk -v build="$build/" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
    /^Rss:/ {
      if (name ~ /libLLVM|dri\//) gl += $2
      else if (index(name, build) == 1) own += $2
      else if (name ~ /^\//) files += $2
      else anon += $2
    }
    END { printf "software OpenGL code %d, program library %d, other files %d, allocated %d", gl / 1024, own / 1024, files / 1024, anon / 1024 }
  ' "/proc/$1/smaps"
}

# What a returning user has: the welcome pages done.
finish_welcome() {
  python3 - "$XDG_CONFIG_HOME/Wendaro/preferences.json" <<'PY'
import json, sys
path = sys.argv[1]
with open(path) as file:
    stored = json.load(file)
stored["welcome_completed"] = {"kind": "bool", "value": True}
with open(path, "w") as file:
    json.dump(stored, file)
PY
}

# The best of a few runs each, so that a busy machine weighs less; the first run of the
# program makes its identity and is not counted. Sets $best_ms, $idle_rss and $idle_parts.
measure() {
  local name=$1 marker=$2 run
  shift 2
  best_ms=999999
  for run in $(seq 1 "$runs"); do
    launch "$work/$name-$run.log" "$marker" "$@"
    if [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
    if [ "$run" -eq "$runs" ]; then
      sleep "$idle_seconds"
      idle_rss=$(rss_mib "$pid")
      idle_parts=$(rss_parts "$pid")
    fi
    stop
  done
}

echo "machine load at the start: $(uptime)"
launch "$work/first.log" 'Home shell drew its first frame' "$program" -v
stop
measure welcome 'Home shell drew its first frame' "$program" -v
welcome_ms=$best_ms welcome_rss=$idle_rss welcome_parts=$idle_parts
finish_welcome
measure shell 'Home shell drew its first frame' "$program" -v
shell_ms=$best_ms shell_rss=$idle_rss shell_parts=$idle_parts
measure reference 'first frame' "$reference"
reference_ms=$best_ms reference_rss=$idle_rss reference_parts=$idle_parts
echo "machine load at the end: $(uptime)"
echo "home shell, launch to first frame: $shell_ms ms (aim: under 1000 ms)"
echo "empty Qt Quick window, launch to first frame: $reference_ms ms"
echo "first frame ratio, home shell / empty window: $(awk -v a="$shell_ms" -v b="$reference_ms" 'BEGIN {printf "%.2f", a / b}')"
echo "home shell, resident memory after ${idle_seconds} s idle: $shell_rss MiB (aim: under 150 MiB)"
echo "  $shell_parts"
echo "empty Qt Quick window, resident memory after ${idle_seconds} s idle: $reference_rss MiB"
echo "  $reference_parts"
echo "first start, welcome pages over the home shell: first frame $welcome_ms ms, resident memory $welcome_rss MiB"
echo "  $welcome_parts"
echo "--- the start-up bench, same build:"
# Bounded: a program that does not end on SIGTERM would hold it forever.
if ! WENDARO_BENCH_IDLE_SECONDS=$idle_seconds timeout 180 bash "$here/startup_bench.sh" "$build"; then
  echo "the start-up bench did not complete"
fi
