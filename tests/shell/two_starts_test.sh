#!/usr/bin/env bash
# Two starts of the program at the same moment on one profile (a double launch, or a start at
# login beside a manual one), on a virtual X display: one program stays, the other ends with
# exit code 0, and the one that stays serves the identity that the preferences file holds; a
# start beside the running program hands over and leaves the file byte for byte as it was.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb openssl"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"

# start NAME: one start of the program, logging to $work/NAME.log; its pid in $started.
start() {
  timeout 300 "$program" -v >"$work/$1.log" 2>&1 &
  started=$!
  pids+=("$started")
}
running() { kill -0 "$1" 2>/dev/null; }
# one_ended A B: true once exactly one of the two processes has ended (the other runs on).
one_ended() {
  local a=0 b=0
  running "$1" || a=1
  running "$2" || b=1
  [ $((a + b)) = 1 ]
}
ended_with_zero() {
  local rc=0
  wait "$1" || rc=$?
  [ "$rc" = 0 ] || { echo "exit code $rc"; return 1; }
}
stored() {  # stored KEY: the stored text value
  python3 - "$preferences" "$1" <<'PY'
import json, sys
print(json.load(open(sys.argv[1])).get(sys.argv[2], {}).get("value", ""))
PY
}
stored_identity_is_whole() {
  local cert fingerprint
  cert=$(stored cert) fingerprint=$(stored fingerprint)
  [ -n "$cert" ] && [ "$(printf '%s' "$cert" | base64 -d | sha1sum | cut -d' ' -f1)" = "$fingerprint" ]
}
served_fingerprint() {
  openssl s_client -connect 127.0.0.1:41288 </dev/null 2>/dev/null | openssl x509 -outform DER 2>/dev/null \
    | sha1sum | cut -d' ' -f1
}
serves_the_stored_identity() {
  local served
  served=$(served_fingerprint)
  [ "$served" = "$(stored fingerprint)" ] || { echo "served $served, stored $(stored fingerprint)"; return 1; }
}
serving() { [ "$(served_fingerprint)" != "$(printf '' | sha1sum | cut -d' ' -f1)" ]; }
# the_other A B: the pid of the two that still runs.
the_other() { if running "$1"; then echo "$1"; else echo "$2"; fi; }
gone() { ! running "$1"; }
stop() {
  kill -TERM "$1"
  check "the program that stayed ends on SIGTERM" ended_with_zero "$1"
}

# A new, empty profile: the welcome comes first, so no server answers the second start.
use_home empty
start first-a
a=$started
start first-b
b=$started
check "of two starts on an empty profile one ends" wait_for 60 one_ended "$a" "$b"
survivor=$(the_other "$a" "$b")
ended=$a
[ "$survivor" = "$a" ] && ended=$b
check "and it ends with exit code 0" ended_with_zero "$ended"
check "the other one runs on" running "$survivor"
check "the file holds one whole identity" stored_identity_is_whole
check "the welcome is still to do" test "$(stored welcome_completed)" = False
stop "$survivor"

# A profile past the welcome but without an identity yet: the one that stays serves.
use_home seeded
mkdir -p "$(dirname "$preferences")"
cat >"$preferences" <<'JSON'
{"version": {"kind": "int", "value": 1}, "welcome_completed": {"kind": "bool", "value": true},
 "locale": {"kind": "string", "value": "en"}}
JSON
start seeded-a
a=$started
start seeded-b
b=$started
check "of two starts on a profile without identity one ends" wait_for 60 one_ended "$a" "$b"
survivor=$(the_other "$a" "$b")
ended=$a
[ "$survivor" = "$a" ] && ended=$b
check "and it ends with exit code 0" ended_with_zero "$ended"
check "the one that stays starts its server" wait_for 60 serving
check "it serves the identity the file holds" serves_the_stored_identity
check "the file holds one whole identity" stored_identity_is_whole

# A start beside the running program hands over and changes nothing on disk.
sleep 2 # the running program's own first writes settle
before=$(sha256sum "$preferences" | cut -d' ' -f1)
start beside
beside=$started
check "a start beside the running program ends" wait_for 30 gone "$beside"
check "with exit code 0" ended_with_zero "$beside"
check "it handed over to the running one" bash -c "! grep -q 'did not show its window' '$work/beside.log'"
check "the file is byte for byte as it was" test "$(sha256sum "$preferences" | cut -d' ' -f1)" = "$before"
check "the running one serves the stored identity still" serves_the_stored_identity
stop "$survivor"

echo "$failures failed"
[ "$failures" = 0 ]
