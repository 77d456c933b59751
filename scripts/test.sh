#!/usr/bin/env bash
# Builds everything and runs every test, inside a private network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh
build_dir=${WENDARO_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen AVAHI_COMPAT_NOWARN=1
bash scripts/in-private-network.sh \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 --parallel "$(nproc)" "$@"
# A short run of each fuzz target (about a minute, side by side) from the corpus in fuzz/.
bash scripts/fuzz.sh
