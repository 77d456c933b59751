#!/usr/bin/env bash
# File browser benchmark on a virtual X display, inside a private network namespace: a
# second instance on loopback shares a folder of 2000 files; the browser opens it in the grid
# and scrolls it from top to bottom. Prints the time until the grid shows the first tiles,
# beside the bare listing request of the same run, and the longest frame of the scroll.
#
# Usage: bench/file_browser_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# Targets: first rows under 300 ms, no frame over 50 ms.
exec bash "$(dirname "$0")/on_virtual_display.sh" wendaro_file_browser_bench "$@"
