#!/usr/bin/env bash
# Builds everything and runs every test, inside a private network namespace; then a short
# run of each fuzz target; then the tests again, built with the address and
# undefined-behaviour sanitizers, where any finding fails. WENDARO_SANITIZERS=0 leaves out
# the sanitizer pass (for a quick local run; CI always runs it). WENDARO_TEST_JOBS bounds the
# tests run side by side (default: one per core), as WENDARO_BUILD_JOBS bounds the compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh
build_dir=${WENDARO_BUILD_DIR:-build}
test_jobs=${WENDARO_TEST_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen AVAHI_COMPAT_NOWARN=1
bash scripts/in-private-network.sh \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 --parallel "$test_jobs" "$@"
# A short run of each fuzz target (about a minute, side by side) from the corpus in fuzz/.
bash scripts/fuzz.sh

if [ "${WENDARO_SANITIZERS:-1}" = 0 ]; then
  echo "test: the sanitizer pass is left out (WENDARO_SANITIZERS=0)"
  exit 0
fi
asan_dir=${WENDARO_ASAN_BUILD_DIR:-build-asan}
# The areas whose tests run instrumented, one process per test: everything below the screens
# (stores, texts, transfers, the server, discovery). The screens and the two-instance tests
# are left to the plain pass, for the time their instrumented build would add to CI.
areas=${WENDARO_SANITIZER_AREAS:-core translations transfers hosting discovery}
targets=()
for area in $areas; do targets+=("test_$area"); done
WENDARO_BUILD_DIR=$asan_dir WENDARO_BUILD_TARGETS="${targets[*]}" bash scripts/build.sh -DWENDARO_SANITIZE=ON
# Any finding ends the test process with a failure. Leaks are looked for at exit; the
# suppressions name only libraries we do not own.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer-leaks.supp:print_suppressions=0
bash scripts/in-private-network.sh \
  ctest --test-dir "$asan_dir" --output-on-failure --timeout 600 --parallel "$test_jobs" \
  --label-regex "^(${areas// /|})\$" --label-exclude no_sanitizer "$@"
