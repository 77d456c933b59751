#!/usr/bin/env bash
# curl as a peer of the HTTPS transport: it presents its own client certificate, and the
# handler must see that certificate's fingerprint; 404, HEAD, 413, a streamed upload and
# download, and connection reuse. The server is the test binary's CurlHost test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../../scripts/in-private-network.sh" bash "$0" "$@"
fi
build=${WENDARO_BUILD_DIR:-$here/../../build}
binary=$build/tests/test_hosting
[ -x "$binary" ] || { echo "missing $binary"; exit 1; }

work=$(mktemp -d)
host_pid=
cleanup() {
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/client.key" -out "$work/client.crt" \
  -subj /CN=curl-client -days 2 2>/dev/null
fingerprint=$(openssl x509 -in "$work/client.crt" -outform DER | sha1sum | cut -d' ' -f1)

WENDARO_CURL_HOST_DIR=$work QT_QPA_PLATFORM=offscreen timeout 150 "$binary" \
  --gtest_filter='CurlHost.*' >"$work/host.log" 2>&1 &
host_pid=$!
for _ in $(seq 200); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || { cat "$work/host.log"; echo "the host did not start"; exit 1; }
base=https://127.0.0.1:$(cat "$work/port")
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

touch "$work/stop"
host_status=0
wait "$host_pid" || host_status=$?
host_pid=
check "host ended cleanly" test "$host_status" = 0
check "download reported complete" grep -qx complete "$work/download-outcomes"

echo "https_curl: $passed passed, $failed failed"
[ "$failed" = 0 ]
