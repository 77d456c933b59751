#!/usr/bin/env bash
# Browse tab benchmark on a virtual X display, inside a private network namespace: 200
# nearby computers reported by a fake discovery source, the list scrolled from top to
# bottom. Prints the longest frame of the scroll beside the median one.
#
# Usage: bench/browse_tab_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# Target: no frame over 50 ms.
exec bash "$(dirname "$0")/on_virtual_display.sh" wendaro_browse_tab_bench "$@"
