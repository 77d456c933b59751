#!/usr/bin/env bash
# curl as a peer of the device routes, with its own client certificate: info, HEAD, hello
# and pair answers, the refusals of a body that claims another certificate or comes without
# one, and the paired device the host stored. The host is the test binary's CurlPairHost.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../../scripts/in-private-network.sh" bash "$0" "$@"
fi
. "$here/curl_peer_setup.sh"
start_host test_hosting 'CurlPairHost.*' WENDARO_CURL_PAIR_DIR
base=https://127.0.0.1:$port/zelcor/remote
peer=(curl -sS -k --max-time 30 --cert "$work/client.crt" --key "$work/client.key")
me() {  # me FINGERPRINT: this peer's description
  printf '{"alias":"curl peer","deviceModel":null,"deviceType":"linux","fingerprint":"%s","port":5000,"version":"L10"}' "$1"
}
status_of() { "${peer[@]}" -o "$work/body" -w '%{http_code}' "$@"; }

info=$("${peer[@]}" "$base/info?deviceId=$fingerprint")
check "info answers the host's description" grep -q '"version":"L10"' <<<"$info"
check "HEAD info" test "$(status_of -I "$base/info")" = 200
check "unknown route" test "$(status_of "$base/nothing")" = 404
check "unknown route body" grep -qx 'Route not found' "$work/body"

check "hello with its own certificate" test "$(status_of -X POST --data-binary "$(me "$fingerprint")" "$base/hello")" = 200
check "hello claiming another certificate" \
  test "$(status_of -X POST --data-binary "$(me 0000000000000000000000000000000000000000)" "$base/hello")" = 401
check "hello without a certificate" test "$(curl -sS -k --max-time 30 -o /dev/null -w '%{http_code}' \
  -X POST --data-binary "$(me "$fingerprint")" "$base/hello")" = 401
check "malformed hello" test "$(status_of -X POST --data-binary '{"alias":' "$base/hello")" = 400

pair=$("${peer[@]}" -X POST --data-binary "{\"info\":$(me "$fingerprint"),\"pairId\":\"curl-side-id\"}" "$base/pair")
pair_id=$(sed -n 's/.*"pairId":"\([0-9a-f]*\)".*/\1/p' <<<"$pair")
check "pair answers a 32-digit id" test "${#pair_id}" = 32

stop_host done
check "host finished cleanly" test "$host_status" = 0
check "host stored the paired device" grep -qx "$pair_id $fingerprint" "$work/paired"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
