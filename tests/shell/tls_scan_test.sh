#!/usr/bin/env bash
# What the HTTPS transport offers, as a scanner sees it: TLS 1.3, and TLS 1.2 only with
# ECDHE key exchange and AEAD ciphers; no older protocol, static-RSA, CBC or PSK suite. curl
# still connects, with and without a client certificate. The server is the CurlHost test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../../scripts/in-private-network.sh" bash "$0" "$@"
fi
command -v sslscan >/dev/null || { echo "sslscan is missing (scripts/install-deps.sh installs it)"; exit 1; }
. "$here/curl_peer_setup.sh"
start_host test_hosting 'CurlHost.*' WENDARO_CURL_HOST_DIR

sslscan --no-colour --no-heartbleed --no-compression "127.0.0.1:$port" >"$work/scan" 2>&1 || true
grep -E '^(Preferred|Accepted) ' "$work/scan" >"$work/accepted" || true
check "the scan found suites" test -s "$work/accepted"
check "TLS 1.3 is offered" grep -q 'TLSv1.3' "$work/accepted"
check "TLS 1.2 is offered" grep -q 'TLSv1.2' "$work/accepted"
check "nothing older than TLS 1.2" sh -c "! grep -Eq 'SSLv|TLSv1.0|TLSv1.1' '$work/accepted'"
check "no SSLv2/SSLv3/TLS 1.0/1.1 enabled" sh -c \
  "! grep -Eq '^(SSLv2|SSLv3|TLSv1.0|TLSv1.1) +enabled' '$work/scan'"
while read -r _ protocol _ _ suite _; do
  case $protocol in
    TLSv1.3) ok=1 ;;
    TLSv1.2) case $suite in ECDHE-*-GCM-*|ECDHE-*-CHACHA20-POLY1305) ok=1 ;; *) ok=0 ;; esac ;;
    *) ok=0 ;;
  esac
  check "strong suite: $protocol $suite" test "$ok" = 1
done <"$work/accepted"

body=$(curl -sS -k --max-time 30 --cert "$work/client.crt" --key "$work/client.key" "https://127.0.0.1:$port/echo")
check "curl connects with a client certificate" grep -q "\"fingerprint\":\"$fingerprint\"" <<<"$body"
body=$(curl -sS -k --max-time 30 --tlsv1.2 --tls-max 1.2 "https://127.0.0.1:$port/echo")
check "curl connects over TLS 1.2" grep -q '"fingerprint":""' <<<"$body"

stop_host stop
check "host ended cleanly" test "$host_status" = 0
echo "tls_scan: $passed passed, $failed failed"
[ "$failed" = 0 ]
