#!/usr/bin/env bash
# Builds everything and runs every test, inside a private network namespace. With
# WENDARO_SANITIZERS=1, then the tests again, built with the address and undefined-behaviour
# sanitizers (opt-in until a clean full pass has been seen on CI's machine).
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

[ "${WENDARO_SANITIZERS:-0}" = 1 ] || exit 0
asan_dir=${WENDARO_ASAN_BUILD_DIR:-build-asan}
WENDARO_BUILD_DIR=$asan_dir bash scripts/build.sh -DWENDARO_SANITIZE=ON
# Any finding ends the test process with a failure.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer-leaks.supp:print_suppressions=0
bash scripts/in-private-network.sh \
  ctest --test-dir "$asan_dir" --output-on-failure --timeout 600 --parallel "$(nproc)" \
  --label-exclude no_sanitizer "$@"
