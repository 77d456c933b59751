#!/usr/bin/env bash
# Starts the built program. By default it runs in a private network namespace so a trial
# run announces nothing on the machine's network; WENDARO_REAL_NETWORK=1 runs it for real.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${WENDARO_BUILD_DIR:-build}
if [ "${WENDARO_REAL_NETWORK:-0}" = 1 ]; then
  exec "$build_dir/Wendaro" "$@"
fi
exec bash scripts/in-private-network.sh "$build_dir/Wendaro" "$@"
