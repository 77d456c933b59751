#!/usr/bin/env bash
# Builds everything and runs every test, inside a private network namespace; a short run of
# each fuzz target; then the tests again, built with the address and undefined-behaviour
# sanitizers, where any finding fails. WENDARO_SANITIZERS=0 leaves out the sanitizer pass
# (for a quick local run; CI always runs it). WENDARO_TEST_JOBS bounds the tests run side by
# side (default: one per core), as WENDARO_BUILD_JOBS bounds the compiles.
#
# The sanitizer build and the fuzz targets are built, and the fuzz targets run, while the
# plain tests run: most of those tests wait on the network or on timers, and the builds, at a
# lower priority, take the cores the tests leave idle. Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

started_at=$SECONDS
stage_names=()
stage_seconds=()
stage_notes=()
record_stage() { # name, seconds, note
  stage_names+=("$1")
  stage_seconds+=("$2")
  stage_notes+=("${3:-}")
}
# Runs a command as a stage of its own, in the foreground; its time is kept when it fails too.
stage() {
  local name=$1 begun=$SECONDS status=0
  shift
  "$@" || status=$?
  record_stage "$name" $((SECONDS - begun))
  return "$status"
}
passed=0
failed=0
# Runs ctest, keeping its summary line for the totals printed at the end.
counted_ctest() {
  local out status
  out=$(mktemp)
  set +e
  "$@" 2>&1 | tee "$out"
  status=${PIPESTATUS[0]}
  set -e
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1 || true)
  if [ -n "$summary" ]; then
    local failing total
    failing=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$summary")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
    passed=$((passed + total - failing))
    failed=$((failed + failing))
  fi
  rm -f "$out"
  return "$status"
}
# The background stages, each a process group of its own, ended with the command.
background_groups=()
report() {
  local status=$? group i
  for group in "${background_groups[@]}"; do
    kill -- "-$group" 2>/dev/null || true
  done
  echo
  echo "test: time of each stage (wall clock; stages marked 'beside' ran during the plain tests)"
  for i in "${!stage_names[@]}"; do
    printf '  %-22s %4d min %02d s  %s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) \
      $((stage_seconds[i] % 60)) "${stage_notes[$i]}"
  done
  local total=$((SECONDS - started_at))
  printf '  %-22s %4d min %02d s\n' total $((total / 60)) $((total % 60))
  echo "tests: $passed passed, $failed failed"
  exit "$status"
}
trap report EXIT

# The two builds and the compiler cache take about 4 GB; on a fuller disk a compile or a link
# fails with an error that does not say why (a linker's bus error), so this is said first.
free_gb=$(df --output=avail -B 1G . | tail -n 1 | tr -d ' ')
if [ "$free_gb" -lt 5 ]; then
  echo "test: warning: only $free_gb GB free on this disk; the builds and tests need about 5 GB" >&2
fi
stage install bash scripts/install-deps.sh
stage "format check" bash scripts/check-format.sh
stage build bash scripts/build.sh
build_dir=${WENDARO_BUILD_DIR:-build}
test_jobs=${WENDARO_TEST_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen AVAHI_COMPAT_NOWARN=1

sanitizers=${WENDARO_SANITIZERS:-1}
asan_dir=${WENDARO_ASAN_BUILD_DIR:-build-asan}
# The areas whose tests run instrumented, one process per test: everything below the screens
# (stores, texts, transfers, the server, discovery). The screens and the two-instance tests
# are left to the plain pass, for the time their instrumented build would add to CI.
areas=${WENDARO_SANITIZER_AREAS:-core translations transfers hosting discovery}
logs=$build_dir/test-stages
mkdir -p "$logs"

# A background stage, at a lower priority than the tests: its output goes to a log, shown
# when it fails; it writes its own time from its start to its end. Started from this shell,
# setsid makes it the leader of a process group of its own without another fork.
beside() {
  local name=$1
  shift
  setsid bash -c 'begun=$SECONDS; status=0; nice -n 10 "$@" > "$0.log" 2>&1 || status=$?
    echo $((SECONDS - begun)) > "$0.seconds"; exit "$status"' "$logs/$name" "$@" &
  background_groups+=("$!")
}
# Waits for a background stage; fails with the end of its log when it failed.
await() {
  local name=$1 pid=$2
  local status=0
  wait "$pid" || status=$?
  if [ "$status" != 0 ]; then
    echo "test: $name failed; the end of its log ($logs/$name.log):" >&2
    tail -n 80 "$logs/$name.log" >&2
    return "$status"
  fi
  record_stage "$name" "$(cat "$logs/$name.seconds")" "beside the plain tests"
}

# A short run of each fuzz target (about a minute, side by side) from the corpus in fuzz/.
beside fuzz bash scripts/fuzz.sh
fuzz_pid=$!
if [ "$sanitizers" != 0 ]; then
  targets=()
  for area in $areas; do targets+=("test_$area"); done
  beside "sanitizer build" env WENDARO_BUILD_DIR="$asan_dir" WENDARO_BUILD_TARGETS="${targets[*]}" \
    bash scripts/build.sh -DWENDARO_SANITIZE=ON
  asan_build_pid=$!
fi

tests_begun=$SECONDS
plain_status=0
counted_ctest bash scripts/in-private-network.sh \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 300 --parallel "$test_jobs" "$@" ||
  plain_status=$?
record_stage tests $((SECONDS - tests_begun))
await fuzz "$fuzz_pid"
grep '^fuzz:' "$logs/fuzz.log" || true
[ "$plain_status" = 0 ] || exit "$plain_status"

if [ "$sanitizers" = 0 ]; then
  echo "test: the sanitizer pass is left out (WENDARO_SANITIZERS=0)"
  exit 0
fi
await "sanitizer build" "$asan_build_pid"
# Any finding ends the test process with a failure. Leaks are looked for at exit; the
# suppressions name only libraries we do not own.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer-leaks.supp:print_suppressions=0
stage "sanitizer tests" counted_ctest bash scripts/in-private-network.sh \
  ctest --test-dir "$asan_dir" --output-on-failure --timeout 600 --parallel "$test_jobs" \
  --label-regex "^(${areas// /|})\$" --label-exclude no_sanitizer "$@"
