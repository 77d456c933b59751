#!/usr/bin/env bash
# The program as the host of an upload that does not end well, on a virtual X display, with
# curl as the paired device that sends: the program ended with SIGTERM half-way through the
# upload (a person's quit, a logout) ends with exit code 0 and leaves no temporary file in the
# shared folder; a shared folder renamed half-way through keeps none where it went, and the
# sender reads "Shared root is unavailable".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb openssl curl python3"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"

use_home home
mkdir -p "$XDG_CONFIG_HOME/Wendaro"
shared=$work/Shared
mkdir -p "$shared"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/peer.key" -out "$work/peer.crt" \
  -subj /CN=upload-peer -days 2 2>/dev/null
fingerprint=$(openssl x509 -in "$work/peer.crt" -outform DER | sha1sum | cut -d' ' -f1)
pair_id=upload-peer-id
port=41288
python3 - "$XDG_CONFIG_HOME/Wendaro/preferences.json" "$fingerprint" "$pair_id" "$shared" <<'PY'
import base64, json, sys
path, fingerprint, pair_id, shared = sys.argv[1:]
device = {"id": pair_id, "fingerprint": fingerprint, "ip": "127.0.0.1", "port": 41999,
          "alias": "upload peer", "deviceType": "linux", "pairId": "peer-side-id",
          "allowRead": True, "allowWrite": True}
root = {"id": "r1", "displayName": "Shared", "localPath": shared,
        "createdAt": "2025-03-01T09:30:00.000Z",
        # This platform's bookmark of a folder is its path.
        "macBookmark": base64.b64encode(shared.encode()).decode()}
values = {"version": ("int", 1), "welcome_completed": ("bool", True), "locale": ("string", "en"),
          "devices": ("stringList", [json.dumps(device)]),
          "shared_roots_v1": ("stringList", [json.dumps(root)])}
json.dump({key: {"kind": kind, "value": value} for key, (kind, value) in values.items()},
          open(path, "w"))
PY
# 48 MiB, sent at 4 MiB a second: half-way is reached long before the end.
head -c $((48 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
base=https://127.0.0.1:$port/zelcor/remote/wendaro
peer=(curl -sS -k --max-time 120 --cert "$work/peer.crt" --key "$work/peer.key")

start_program() {  # start_program NAME: sets $program_pid once the paired device is served
  "$program" -v >"$work/$1.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  wait_for 60 serves_the_peer
}
serves_the_peer() {
  [ "$("${peer[@]}" -o /dev/null -w '%{http_code}' "$base/roots?pairId=$pair_id" 2>/dev/null)" = 200 ]
}
ended_with_zero() {
  local rc=0
  wait "$1" || rc=$?
  [ "$rc" = 0 ] || { echo "exit code $rc"; tail -20 "$2"; return 1; }
}
# send_half_way FOLDER: prepares big.bin, sends it slowly in the background ($curl_pid, the
# answer in $work/answer) and returns once FOLDER holds at least 8 MiB of its temporary file.
send_half_way() {
  local prepared session token
  prepared=$("${peer[@]}" -X POST --data-binary "{\"pairId\":\"$pair_id\",\"rootId\":\"r1\",\"parentPath\":\"\",
    \"files\":[{\"id\":\"f1\",\"name\":\"big.bin\",\"size\":$(stat -c %s "$work/big.bin")}]}" "$base/upload/prepare")
  session=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["sessionId"])' "$prepared")
  token=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["files"]["f1"]["token"])' "$prepared")
  "${peer[@]}" -H 'Expect:' -H 'Content-Type: application/octet-stream' --limit-rate 4M \
    --data-binary @"$work/big.bin" -o "$work/answer" \
    "$base/upload/content?pairId=$pair_id&sessionId=$session&fileId=f1&token=$token" 2>/dev/null &
  curl_pid=$!
  pids+=("$curl_pid")
  wait_for 60 temporary_file_reaches "$1" $((8 * 1024 * 1024))
}
temporary_files() { find "$1" -maxdepth 1 -name '.wendaro-upload-*'; }
temporary_file_reaches() {
  local file
  file=$(temporary_files "$1" | head -1)
  [ -n "$file" ] && [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge "$2" ]
}
no_temporary_file_in() {
  local left
  left=$(temporary_files "$1")
  [ -z "$left" ] || { ls -la "$1"; return 1; }
}

check "the program serves the paired device" start_program quit
check "an upload is half-way in the shared folder" send_half_way "$shared"
kill -TERM "$program_pid"
check "SIGTERM ends the program with exit code 0" ended_with_zero "$program_pid" "$work/quit.log"
check "and the shared folder holds no temporary file" no_temporary_file_in "$shared"
check "nor the upload's file" test ! -e "$shared/big.bin"
wait "$curl_pid" 2>/dev/null || true

check "the program serves the paired device again" start_program moved
check "another upload is half-way in the shared folder" send_half_way "$shared"
mv "$shared" "$work/Moved"
wait "$curl_pid" 2>/dev/null || true
check "the sender reads that the shared folder is unavailable" grep -q 'Shared root is unavailable' "$work/answer"
check "the renamed folder holds no temporary file" no_temporary_file_in "$work/Moved"
kill -TERM "$program_pid"
check "and the program ends with exit code 0" ended_with_zero "$program_pid" "$work/moved.log"

echo "$failures failed"
[ "$failures" = 0 ]
