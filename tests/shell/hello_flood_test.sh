#!/usr/bin/env bash
# The program against strangers on its network, from outside (tests/shell/hello_flood_peers.py):
# 900 addresses saying hello with a new certificate each while a paired device lists a folder,
# then leaving; an alias holding a line break or 60,000 characters; 300 refused requests. The
# paired device is answered every time, memory stays bounded and comes back, the console log
# holds no line of a peer's and a few lines for the refused requests. The figures themselves
# are bench/hello_flood_bench.sh's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb openssl ip"
. "$here/on_virtual_display.sh" "$@"
unset QT_QPA_PLATFORM
build=${WENDARO_BUILD_DIR:-$here/../../build}
. "$here/started_processes.sh"
python3 "$here/hello_flood_peers.py" --program "$build/Wendaro" --work "$work" --check
