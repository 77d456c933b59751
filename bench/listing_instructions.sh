#!/usr/bin/env bash
# Instructions the host spends on one kept-alive list request of a 2000-entry folder, counted
# by callgrind (a count does not depend on how busy the machine is), from the request's parse
# to its bytes written: every thread of the host, the file workers included.
#
#   bash bench/listing_instructions.sh [build dir]
#
# The host runs under callgrind; two connections are counted, one of 2 list requests and one
# of 12, and their difference over 10 is the figure, so that the handshake and the
# connection's own set-up drop out. WENDARO_LISTING_PROFILE=FILE keeps the second
# connection's profile (for callgrind_annotate).
set -euo pipefail
source "$(dirname "$0")/bench_host_setup.sh"
command -v valgrind > /dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
bench_begin wendaro-listing-instructions "$@" -- wendaro_transfer_bench
mkdir -p share/list
for i in $(seq -w 0 1999); do : > share/list/f$i.txt; done
bench_identity server
bench_identity client

# The namespace is the script's own: any port is free.
port=48443
valgrind --tool=callgrind --callgrind-out-file="$work/host.%p.cg" --collect-atstart=yes \
  "$build/bench/wendaro_transfer_bench" serve --root "$work/share" --key server.key --cert server.pem \
  --client-fingerprint "$(bench_fingerprint client.pem)" --prefs "$work/prefs.json" --port "$port" \
  < /dev/null > counted.out 2> counted.err &
host_pid=$!
for _ in $(seq 600); do grep -q '^ready' counted.out 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' counted.out || { echo "host did not start under callgrind:"; cat counted.err; exit 1; }
url="https://127.0.0.1:$port/zelcor/remote/wendaro/list?pairId=bench-pair&rootId=r1&path=list"

# Instructions the host runs while one connection asks for the listing COUNT times.
counted() {
  local count=$1 args=() dumped
  for _ in $(seq "$count"); do args+=(-o /dev/null "$url"); done
  curl -sk --cert client.pem --key client.key --max-time 600 -w '%{http_code} ' "${args[@]}" > codes.txt
  if tr ' ' '\n' < codes.txt | grep . | grep -qv '^200$'; then
    echo "a request failed: $(cat codes.txt)" >&2
    exit 1
  fi
  sleep 1
  callgrind_control -d "$host_pid" > /dev/null 2>&1
  dumped=$(ls -v "$work"/host.*.cg.* | tail -n 1) # dumps are numbered in order
  awk '/^summary:/ {print $2}' "$dumped"
  cp "$dumped" "$work/last.cg"
  callgrind_control -z "$host_pid" > /dev/null 2>&1
}
counted 3 > /dev/null # warms the caches the first requests fill
callgrind_control -z "$host_pid" > /dev/null 2>&1
two=$(counted 2)
twelve=$(counted 12)
[ -n "${WENDARO_LISTING_PROFILE:-}" ] && cp "$work/last.cg" "$WENDARO_LISTING_PROFILE"
awk -v a="$two" -v b="$twelve" 'BEGIN {printf "instructions per kept-alive list request of 2000 entries: %.0f\n", (b - a) / 10}'
