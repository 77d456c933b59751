#!/usr/bin/env bash
# Upload queue benchmark on loopback, inside a private network namespace: 1 GiB through the
# upload queue and the remote file source beside curl sending the same bytes through the
# same upload protocol (prepare, then content) to the same host, and the uploading client's
# resident-memory growth during its upload, the largest of the rounds.
#
# Cores: the host runs pinned to core 0 and each uploader (curl, or the queue's client) to
# cores 1-2, so that both uploaders meet the same host under the same conditions. Repeats:
# three rounds, curl and the queue alternating; the best of each counts, as the machine is
# shared and single runs vary widely.
#
# Usage: bench/upload_queue_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# Targets: ratio >= 0.9 of curl; client memory growth <= 32 MiB.
set -euo pipefail
source "$(dirname "$0")/bench_host_setup.sh"
bench_begin wendaro-upload-bench "$@" -- wendaro_transfer_bench wendaro_upload_queue_bench
client_bin=$build/bench/wendaro_upload_queue_bench

cores=$(nproc)
host_core=0
# The uploaders get the same two cores: curl uses one, the queue's client spreads its event
# loop (encryption and sending) and the file reads of the file-work pool over both.
client_core=$((cores > 2 ? 1 : 0))-$((cores > 2 ? 2 : 0))

mkdir -p share
bench_identity server
bench_identity client
client_fp=$(bench_fingerprint client.pem)
server_fp=$(bench_fingerprint server.pem)
openssl rsa -in client.key -traditional -outform DER 2>/dev/null | base64 -w0 > client.key.b64
openssl x509 -in client.pem -outform DER | base64 -w0 > client.cert.b64
head -c $((1024 * 1024 * 1024)) /dev/urandom > big.bin
# Written out before any round: the host flushes what it receives, and a disk still busy with
# these bytes would slow whichever uploader came first.
sync big.bin
printf 'warm' > warm.txt
size=$(stat -c %s big.bin)

bench_start_host "$client_fp" host-prefs.json taskset -c $host_core

auth=(--cert client.pem --key client.key)
check_stored() { cmp -s big.bin share/upload.bin || { echo "$1 stored other bytes"; exit 1; }; rm -f share/upload.bin share/big.bin share/warm.txt; }

curl_up=0 queue_up=0 growth_kib=
for round in 1 2 3; do
  prepared=$(curl -sk "${auth[@]}" -H 'content-type: application/json' --data-binary \
    "{\"pairId\":\"bench-pair\",\"rootId\":\"r1\",\"parentPath\":\"\",\"files\":[{\"id\":\"f\",\"name\":\"upload.bin\",\"size\":$size}]}" \
    "$api/upload/prepare")
  session=$(printf '%s' "$prepared" | python3 -c 'import json,sys; print(json.load(sys.stdin)["sessionId"])')
  token=$(printf '%s' "$prepared" | python3 -c 'import json,sys; print(json.load(sys.stdin)["files"]["f"]["token"])')
  speed=$(taskset -c $client_core curl -sk "${auth[@]}" -X POST -H 'Expect:' -H 'content-type: application/octet-stream' \
    -T big.bin -o curl.answer -w '%{speed_upload}' \
    "$api/upload/content?pairId=bench-pair&sessionId=$session&fileId=f&token=$token")
  curl_up=$(best "$curl_up" "$speed")
  check_stored curl

  # The same bytes under the name the queue sends; a link, as a copy would leave the disk
  # writing a second gigabyte while the host flushes the queue's upload.
  ln -f big.bin upload.bin
  read -r seconds bytes growth < <(taskset -c $client_core "$client_bin" --prefs "$work/client-prefs-$round.json" \
    --key-b64 client.key.b64 --cert-b64 client.cert.b64 --fingerprint "$client_fp" \
    --port "$port" --host-fingerprint "$server_fp" --warmup warm.txt --file upload.bin)
  rm -f upload.bin
  queue_up=$(best "$queue_up" "$(awk -v b="$bytes" -v s="$seconds" 'BEGIN {printf "%.0f", b / s}')")
  growth_kib=$(best "$growth" "${growth_kib:-0}")
  check_stored "the upload queue"
done

mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
printf 'upload queue 1 GiB: queue %s MiB/s, curl %s MiB/s, ratio %s (target >= 0.9)\n' \
  "$(mib "$queue_up")" "$(mib "$curl_up")" "$(awk -v a="$queue_up" -v b="$curl_up" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
printf 'upload queue client memory: resident growth %s MiB during the upload (target <= 32)\n' \
  "$(awk -v k="$growth_kib" 'BEGIN {printf "%.1f", k / 1024}')"
