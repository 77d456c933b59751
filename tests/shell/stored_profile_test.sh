#!/usr/bin/env bash
# The program started on a profile that a newer version, a damaged disk or a hand wrote, with
# curl as a paired device: a stored key that is not the certificate's gives way to a new
# identity only after it was kept in a rescue copy, and the server then serves the identity
# the file holds; an element of the paired devices that is no text hides no pairing (the
# device is served, its hello's new name stored, and the element kept); a paired device of a
# newer version keeps its unknown device type and member through that change, another one
# stays byte for byte; and a history entry of a newer version outlives the next recording.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb openssl curl"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"

use_home home
mkdir -p "$XDG_CONFIG_HOME/Wendaro" "$work/shared"

# The stored identity: the certificate of one key beside another key.
openssl genrsa -traditional -out "$work/own.key" 2048 2>/dev/null
openssl genrsa -traditional -out "$work/stray.key" 2048 2>/dev/null
openssl req -x509 -key "$work/own.key" -out "$work/own.crt" -subj /CN=Wendaro -days 2 2>/dev/null
stray_key=$(openssl rsa -in "$work/stray.key" -outform DER -traditional 2>/dev/null | base64 -w0)
old_cert=$(openssl x509 -in "$work/own.crt" -outform DER | base64 -w0)
old_fingerprint=$(openssl x509 -in "$work/own.crt" -outform DER | sha1sum | cut -d' ' -f1)
# curl's own certificate, paired as a device of a newer version.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/peer.key" -out "$work/peer.crt" \
  -subj /CN=stored-peer -days 2 2>/dev/null
peer_fingerprint=$(openssl x509 -in "$work/peer.crt" -outform DER | sha1sum | cut -d' ' -f1)

python3 - "$preferences" "$stray_key" "$old_cert" "$old_fingerprint" "$peer_fingerprint" "$work/shared" <<'PY'
import base64, json, sys
path, key, cert, fingerprint, peer, shared = sys.argv[1:]
def text(value): return {"kind": "string", "value": value}
newer_peer = json.dumps({"id": "pair-a", "fingerprint": peer, "ip": "127.0.0.1", "port": 5000,
    "alias": "curl peer", "deviceType": "toaster", "deviceModel": None, "pairId": "their-id",
    "allowRead": True, "allowWrite": True, "hideDevice": False, "editedAlias": None,
    "trust": {"level": 2}}, separators=(",", ":"))
untouched = newer_peer.replace(peer, "0" * 39 + "1").replace("pair-a", "pair-b")
printed = json.dumps({"version": 1, "entry": {"id": "printed", "action": "print", "direction": "outgoing",
    "timestamp": "2025-03-01T09:30:00.000Z", "count": 1, "peerAlias": "Office", "peerDeviceType": "mac",
    "rootId": "r", "rootDisplayName": "Photos", "relativePath": "a.pdf", "fileName": "a.pdf",
    "isFolder": False}}, separators=(",", ":"))
# A shared folder's bookmark is its path in Base64 here.
root = json.dumps({"id": "root-1", "displayName": "shared", "localPath": shared,
    "createdAt": "2025-03-01T09:30:00.000Z", "macBookmark": base64.b64encode(shared.encode()).decode()},
    separators=(",", ":"))
json.dump({
    "version": {"kind": "int", "value": 1}, "welcome_completed": {"kind": "bool", "value": True},
    "locale": text("en"), "alias": text("Stored host"),
    "key": text(key), "cert": text(cert), "fingerprint": text(fingerprint),
    "shared_roots_v1": {"kind": "stringList", "value": [root]},
    "devices": {"kind": "stringList", "value": [newer_peer, 42, untouched]},
    "history": {"kind": "stringList", "value": [printed]},
}, open(path, "w"))
PY
cp "$preferences" "$work/seeded.json"

# stored KEY: the member's value as JSON text.
stored() {
  python3 - "$preferences" "$1" <<'PY'
import json, sys
print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2], {}).get("value"), separators=(",", ":")))
PY
}
seeded_element() {  # seeded_element KEY INDEX: that element of the seeded list, as it was written
  python3 - "$work/seeded.json" "$1" "$2" <<'PY'
import json, sys
print(json.dumps(json.load(open(sys.argv[1]))[sys.argv[2]]["value"][int(sys.argv[3])], separators=(",", ":")))
PY
}
served_fingerprint() {
  openssl s_client -connect 127.0.0.1:41288 </dev/null 2>/dev/null | openssl x509 -outform DER 2>/dev/null \
    | sha1sum | cut -d' ' -f1
}
serving() { [ "$(served_fingerprint)" != "$(printf '' | sha1sum | cut -d' ' -f1)" ]; }
peer=(curl -sS -k --max-time 30 --cert "$work/peer.crt" --key "$work/peer.key")
base=https://127.0.0.1:41288/zelcor/remote
status_of() { "${peer[@]}" -o "$work/body" -w '%{http_code}' "$@"; }

"$program" -v >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
check "the program serves" wait_for 60 serving

served=$(served_fingerprint)
check "with a new identity, not the mismatched one" test "$served" != "$old_fingerprint"
check "the identity the file holds" test "$served" = "$(stored fingerprint | tr -d '"')"
copies=("$preferences".unreadable-*)
check "the old key and certificate were kept in a rescue copy first" python3 - "${copies[0]}" "$stray_key" "$old_cert" <<'PY'
import json, sys
kept = json.load(open(sys.argv[1]))
assert kept["key"]["value"] == sys.argv[2] and kept["cert"]["value"] == sys.argv[3], sorted(kept)
PY
check "the log names the copy" grep -qF "it was kept as ${copies[0]}" "$work/program.log"

check "the paired device beside an element that is no text is served" \
  test "$(status_of "$base/wendaro/roots?pairId=pair-a")" = 200
hello='{"alias":"curl peer renamed","deviceModel":null,"deviceType":"linux","fingerprint":"'$peer_fingerprint'","port":5000,"version":"L10"}'
check "its hello is answered" test "$(status_of -X POST --data-binary "$hello" "$base/hello")" = 200
renamed() { stored devices | grep -q 'curl peer renamed'; }
check "and its new name stored" wait_for 30 renamed
check "over the entry as it was read: its unknown type and member kept" python3 - "$(stored devices)" <<'PY'
import json, sys
devices = json.loads(sys.argv[1])
entry = json.loads(devices[0])
assert entry["alias"] == "curl peer renamed" and entry["deviceType"] == "toaster", entry
assert entry["trust"] == {"level": 2}, entry
PY
check "the element that is no text is kept" python3 -c "import json,sys; assert 42 in json.loads(sys.argv[1])" "$(stored devices)"
check "the other newer entry is kept byte for byte" python3 -c "
import json, sys
assert json.loads(sys.argv[1]).count(json.loads(sys.argv[2])) == 1" "$(stored devices)" "$(seeded_element devices 2)"

create='{"pairId":"pair-a","rootId":"root-1","parentPath":"","name":"made"}'
check "the paired device creates a folder" test "$(status_of -X POST --data-binary "$create" "$base/wendaro/folder/create")" = 200
recorded() { [ "$(stored history | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = 2 ]; }
check "which the history records" wait_for 30 recorded
check "beside the entry of a newer version, kept as it was" python3 -c "
import json, sys
history = json.loads(sys.argv[1])
assert json.loads(sys.argv[2]) in history and '\"createFolder\"' in history[0], history" \
  "$(stored history)" "$(seeded_element history 0)"

kill -TERM "$program_pid"
rc=0
wait "$program_pid" || rc=$?
check "the program ends on SIGTERM with exit code 0" test "$rc" = 0

echo "$failures failed"
[ "$failures" = 0 ]
