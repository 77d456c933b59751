#!/usr/bin/env bash
# "Reset" on the network log page, in the program's own start-up on a virtual X display: with
# a paired device, a history record and a shared folder stored, the reset empties the file and
# nothing else: the page stays, the running program keeps its paired device and serves it, a
# later change applies for the rest of the run and the person is told it lasts until the
# restart, and the quit writes nothing back; the next start
# shows the welcome again with nothing left, and the program itself starts as on a first run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb openssl curl"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"
driver=$build/tests/network_log_reset_driver

use_home home
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/peer.key" -out "$work/peer.crt" \
  -subj /CN=reset-peer -days 2 2>/dev/null
peer_fingerprint=$(openssl x509 -in "$work/peer.crt" -outform DER | sha1sum | cut -d' ' -f1)

# run_driver MODE: one start of the driver with its files in $work/MODE; sets $driver_pid.
run_driver() {
  mkdir -p "$work/$1"
  WENDARO_DRIVER_DIR=$work/$1 WENDARO_DRIVER_PEER=$peer_fingerprint \
    timeout 120 "$driver" "$1" >"$work/$1.log" 2>&1 &
  driver_pid=$!
  pids+=("$driver_pid")
}
ended_with_zero() {
  local rc=0
  wait "$1" || rc=$?
  [ "$rc" = 0 ] || { echo "exit code $rc"; tail -20 "$2"; return 1; }
}
# roots_status PORT: the HTTP status of the paired device's roots request ("000": no answer).
roots_status() {
  curl -s -k --max-time 10 --cert "$work/peer.crt" --key "$work/peer.key" -o /dev/null -w '%{http_code}' \
    "https://127.0.0.1:$1/zelcor/remote/wendaro/roots?pairId=pair-reset" || true
}

run_driver seed
check "the seeding start ends through the quit" ended_with_zero "$driver_pid" "$work/seed.log"

run_driver reset
check "the reset start finds the device, the record and the folder" \
  wait_for 60 grep -qs '^welcome=0 devices=1 history=1 roots=1 port=' "$work/reset/started"
port=$(sed -n 's/.* port=\([0-9]*\)$/\1/p' "$work/reset/started")
check "the paired device is served before the reset (port $port)" test "$(roots_status "$port")" = 200
touch "$work/reset/go"
check "Reset asks first" wait_for 20 grep -qsx 'Reset settings?' "$work/reset/asked"
check "the confirmed reset runs" wait_for 30 test -s "$work/reset/reset"
check "and keeps the page and the paired device of the running program" \
  grep -qsx 'devices=1 page=1' "$work/reset/reset"
status=$(roots_status "$port")
check "the running program still serves its paired device (status $status)" test "$status" = 200
touch "$work/reset/probed"
check "a change after the reset applies for the rest of the run" wait_for 30 grep -qsx 'applied' "$work/reset/later"
check "and says it lasts until the restart" grep -qs 'only until the app restarts' "$work/reset/told"
check "the program then quits with exit code 0" ended_with_zero "$driver_pid" "$work/reset.log"
check "nothing the running program held or changed was written back" python3 - "$preferences" <<'PY'
import json, sys
stored = json.load(open(sys.argv[1]))
assert stored == {}, sorted(stored)
PY

run_driver report
check "the next start shows the welcome with nothing left" \
  wait_for 60 grep -qsx 'welcome=1 devices=0 history=0 roots=0 port=[0-9]*' "$work/report/started"
check "and ends" ended_with_zero "$driver_pid" "$work/report.log"

"$program" -v >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
check "the program starts again" wait_for 30 grep -q 'Home shell drew its first frame' "$work/program.log"
kill -TERM "$program_pid"
check "and ends on SIGTERM" ended_with_zero "$program_pid" "$work/program.log"
check "as on a first run: a new identity, the welcome still to do" python3 - "$preferences" <<'PY'
import json, sys
values = {key: entry["value"] for key, entry in json.load(open(sys.argv[1])).items()}
assert values["welcome_completed"] is False, values.get("welcome_completed")
assert len(values["fingerprint"]) == 40
for key in ("devices", "history", "shared_roots_v1"):
    assert not values.get(key), (key, values.get(key))
PY

echo "$failures failed"
[ "$failures" = 0 ]
