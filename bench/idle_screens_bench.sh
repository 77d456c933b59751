#!/usr/bin/env bash
# Idle cost benchmark on a virtual X display, inside a private network namespace: each page,
# tab and dialog opened as a person opens it and left alone (the browser on a listing, the
# Recent tab with a history and an upload that receives nothing, ...). Prints the CPU it
# takes (all threads, in % of a core) and the frames it draws per second, beside the still
# window and one turning spinner measured in the same run.
#
# Usage: bench/idle_screens_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# WENDARO_BENCH_IDLE_SECONDS (3) for each screen.
# Targets: at most 1 frame/s, at most 1 % of a core above the still window.
exec bash "$(dirname "$0")/on_virtual_display.sh" wendaro_idle_screens_bench "$@"
