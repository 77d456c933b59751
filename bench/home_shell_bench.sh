#!/usr/bin/env bash
# The program with its full home shell on a virtual X display: the time from launch to the
# home shell's first frame and the resident memory after some idle seconds, beside an empty
# Qt Quick window measured in the same run (the floor of any Qt Quick program here), and
# then the start-up bench's own figures. Aims: under 1 s and under 150 MiB; a first frame at
# most 1.25 times the empty window's, and at most 20 MiB more resident than it. No test
# checks them.
# Measured as a returning user starts it (the welcome pages done, the home shell shown), and
# once more as on the very first start, with the welcome pages over the home shell.
# Usage: bench/home_shell_bench.sh [build folder]
# WENDARO_BENCH_ROUNDS (3) rounds of WENDARO_BENCH_LAUNCHES (5) launches of each program;
# WENDARO_BENCH_IDLE_SECONDS (5) before the memory is read.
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

# A round launches the home shell and the empty window in turn, a few times each, so that
# neither always comes first (and inherits, or leaves, the other's warm caches and a busy
# spell of the machine), and takes the median launch of each: the round's ratio. The last
# launch of each in a round stays up some idle seconds for its resident memory. The rounds'
# medians are given with their spread beside the best, so that a figure that moves between
# runs shows as such.
rounds=${WENDARO_BENCH_ROUNDS:-3}
launches=${WENDARO_BENCH_LAUNCHES:-5}
# A list of numbers as "median (lowest-highest, best lowest)": for every figure here the
# lowest is the best.
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
summary() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk -v median="$(median "$1")" 'NR == 1 {low = $1} {high = $1} END {print median " (" low "-" high ", best " low ")"}'; }

# Sets $ms, and $idle_rss and $idle_parts when asked to idle first.
launch_once() {
  local name=$1 marker=$2 idle=$3
  shift 3
  launch "$work/$name.log" "$marker" "$@"
  if [ "$idle" = idle ]; then
    sleep "$idle_seconds"
    idle_rss=$(rss_mib "$pid")
    idle_parts=$(rss_parts "$pid")
  fi
  stop
}

echo "machine load at the start: $(uptime)"
# The first start makes the identity and is not counted.
launch "$work/first.log" 'Home shell drew its first frame' "$program" -v
stop
launch_once welcome 'Home shell drew its first frame' idle "$program" -v
welcome_ms=$ms welcome_rss=$idle_rss welcome_parts=$idle_parts
finish_welcome

frame_ratios= memory_above= shell_frames= reference_frames=
for round in $(seq 1 "$rounds"); do
  shell_ms_list= reference_ms_list=
  for turn in $(seq 1 "$launches"); do
    idle=no
    [ "$turn" -eq "$launches" ] && idle=idle
    # Odd rounds start with the home shell, even ones with the empty window.
    for side in $(if [ $((round % 2)) -eq 1 ]; then echo shell reference; else echo reference shell; fi); do
      if [ "$side" = shell ]; then
        launch_once "shell-$round-$turn" 'Home shell drew its first frame' "$idle" "$program" -v
        shell_ms_list="$shell_ms_list $ms"
        [ "$idle" = idle ] && shell_rss=$idle_rss shell_parts=$idle_parts
      else
        launch_once "reference-$round-$turn" 'first frame' "$idle" "$reference"
        reference_ms_list="$reference_ms_list $ms"
        [ "$idle" = idle ] && reference_rss=$idle_rss reference_parts=$idle_parts
      fi
    done
  done
  shell_ms=$(median "$shell_ms_list")
  reference_ms=$(median "$reference_ms_list")
  ratio=$(awk -v a="$shell_ms" -v b="$reference_ms" 'BEGIN {printf "%.2f", a / b}')
  frame_ratios="$frame_ratios $ratio" memory_above="$memory_above $((shell_rss - reference_rss))"
  shell_frames="$shell_frames $shell_ms" reference_frames="$reference_frames $reference_ms"
  echo "round $round: first frame, median of $launches launches: home shell $shell_ms ms (${shell_ms_list# }), empty window $reference_ms ms (${reference_ms_list# }), ratio $ratio; resident after ${idle_seconds} s idle: home shell $shell_rss MiB, empty window $reference_rss MiB, +$((shell_rss - reference_rss)) MiB"
  echo "  home shell: $shell_parts"
  echo "  empty window: $reference_parts"
done
echo "machine load at the end: $(uptime)"
echo "home shell, launch to first frame: $(summary "$shell_frames") ms (aim: under 1000 ms)"
echo "empty Qt Quick window, launch to first frame: $(summary "$reference_frames") ms"
echo "first frame ratio, home shell / empty window: $(summary "$frame_ratios") (aim: at most 1.25)"
echo "resident memory after ${idle_seconds} s idle above the empty window: +$(summary "$memory_above") MiB (aim: at most +20 MiB); the home shell's last: $shell_rss MiB (aim: under 150 MiB)"
echo "first start, welcome pages over the home shell: first frame $welcome_ms ms, resident memory $welcome_rss MiB"
echo "  $welcome_parts"
echo "--- the start-up bench, same build:"
# Bounded: a program that does not end on SIGTERM would hold it forever.
if ! WENDARO_BENCH_IDLE_SECONDS=$idle_seconds timeout 180 bash "$here/startup_bench.sh" "$build"; then
  echo "the start-up bench did not complete"
fi
