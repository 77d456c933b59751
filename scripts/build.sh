#!/usr/bin/env bash
# Configures and builds Wendaro and its tests into build/ (or $WENDARO_BUILD_DIR).
# WENDARO_BUILD_JOBS bounds the parallel compile jobs (default: one per core);
# WENDARO_BUILD_TARGETS names the targets to build (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${WENDARO_BUILD_DIR:-build}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
if command -v ccache >/dev/null; then
  # Paths relative to the repository, so that a clone in another folder hits the same cache.
  export CCACHE_BASEDIR=$PWD
  # Files compiled with a precompiled header are cached too: its macros and its time stamp,
  # which the cache cannot see into, come from headers that name no date or time.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE="${WENDARO_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
targets=()
for target in ${WENDARO_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" --parallel "${WENDARO_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
