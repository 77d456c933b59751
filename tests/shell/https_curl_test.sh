#!/usr/bin/env bash
# curl as a peer of the HTTPS transport: it presents its own client certificate, and the
# handler must see that certificate's fingerprint; 404, HEAD, 413, a streamed upload and
# download, and connection reuse. The server is the test binary's CurlHost test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../../scripts/in-private-network.sh" bash "$0" "$@"
fi
. "$here/curl_peer_setup.sh"
start_host test_hosting 'CurlHost.*' WENDARO_CURL_HOST_DIR
base=https://127.0.0.1:$port
curl_peer=(curl -sS -k --max-time 30 --cert "$work/client.crt" --key "$work/client.key")

echo_body=$("${curl_peer[@]}" "$base/echo?name=curl%20peer")
check "fingerprint reaches the handler" grep -q "\"fingerprint\":\"$fingerprint\"" <<<"$echo_body"
check "query is decoded" grep -q '"name":"curl peer"' <<<"$echo_body"

anonymous=$(curl -sS -k --max-time 30 "$base/echo")
check "no certificate, no fingerprint" grep -q '"fingerprint":""' <<<"$anonymous"

status=$("${curl_peer[@]}" -o "$work/missing" -w '%{http_code}' "$base/echo/")
check "404 status" test "$status" = 404
check "404 body" test "$(cat "$work/missing")" = "Route not found"

"${curl_peer[@]}" -I "$base/echo" >"$work/head"
check "HEAD status" grep -q '^HTTP/1.1 200' "$work/head"
check "HEAD length" grep -qi '^content-length: [1-9]' "$work/head"

head -c 70000 /dev/zero >"$work/big.json"
status=$("${curl_peer[@]}" -o /dev/null -w '%{http_code}' --data-binary @"$work/big.json" "$base/json")
check "413 for a body over 65536 bytes" test "$status" = 413

head -c 4194311 /dev/urandom >"$work/upload.bin"
upload=$("${curl_peer[@]}" --data-binary @"$work/upload.bin" -H 'content-type: application/octet-stream' "$base/upload")
check "upload arrives whole" grep -q "\"sha1\":\"$(sha1sum <"$work/upload.bin" | cut -d' ' -f1)\"" <<<"$upload"

"${curl_peer[@]}" -o "$work/download.bin" "$base/download?size=3000017"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(3000017)))' >"$work/expected.bin"
check "download arrives whole" cmp -s "$work/download.bin" "$work/expected.bin"

"${curl_peer[@]}" -v -o /dev/null -o /dev/null "$base/echo" "$base/echo" 2>"$work/reuse.log"
check "second request reuses the connection" grep -q 'Re-using existing connection' "$work/reuse.log"

stop_host stop
check "host ended cleanly" test "$host_status" = 0
reported=$(tr '\n' ' ' <"$work/download-outcomes" 2>/dev/null || true)
check "download reported complete (reported: $reported)" grep -qx complete "$work/download-outcomes"

echo "https_curl: $passed passed, $failed failed"
[ "$failed" = 0 ]
