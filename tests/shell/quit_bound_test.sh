#!/usr/bin/env bash
# The quit with every write held (as with a disk that does not answer), in the program's own
# start-up on a virtual X display (tests/e2e/quit_bound_driver.cpp): the quit waits for the
# writes within one bound of about 3 s for the whole of it, the wait after the event loop
# included, and the process ends with exit code 0 once that bound is past, not later.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"
driver=$build/tests/quit_bound_driver

use_home home
mkdir -p "$work/moments"

WENDARO_DRIVER_DIR=$work/moments timeout 120 "$driver" >"$work/driver.log" 2>&1 &
driver_pid=$!
pids+=("$driver_pid")
rc=0
wait "$driver_pid" || rc=$?
check "the held quit ends with exit code 0 (code $rc)" test "$rc" = 0
check "the quit was asked for with a write under way" test -s "$work/moments/asked"
check "and the writes were waited for, then given up" \
  grep -q 'Pending writes did not complete' "$work/driver.log"

asked=$(cat "$work/moments/asked" 2>/dev/null || echo 0)
loop=$(cat "$work/moments/loop" 2>/dev/null || echo 0)
ended=$(cat "$work/moments/ended" 2>/dev/null || echo 0)
whole=$((ended - asked))
after_loop=$((ended - loop))
echo "# the quit took $whole ms, $after_loop ms of them after the event loop"
# The writes are waited for about 3 s; the process then keeps the held file work no longer.
check "the quit waited for the writes (${whole} ms)" test "$whole" -ge 2500
# A second wait of the bound would take 6 s on an idle machine; the margins grow with the load.
stretch=$(load_factor)
check "and took one bound of about 3 s, not two (${whole} ms)" test "$whole" -le $((3000 + 1500 * stretch))
check "the wait after the event loop is what was left of it (${after_loop} ms)" \
  test "$after_loop" -le $((1000 * stretch))

echo "$failures failed"
[ "$failures" = 0 ]
