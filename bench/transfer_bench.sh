#!/usr/bin/env bash
# Transfer benchmark on loopback, inside a private network namespace: a 1 GiB download and
# upload through the files API beside the same bytes from and to nginx over TLS with the
# same kind of certificate (RSA 2048, self-signed), the host's peak memory during each, a
# listing of 2000 entries beside nginx's JSON index of the same folder (both on one kept-alive
# connection) and beside a bare lstat loop plus one small request, and the host's event-loop
# delay (a 10 ms timer measuring its own lateness) during the upload and the listing; then four
# peers downloading the file at once from each server. Each figure is measured in three rounds,
# each round is printed, and the median of the rounds' ratios is given with their spread
# beside the best. For figures that repeat, every round starts alike: the file is read into the
# page cache and the previous round's writes are flushed to the disk before each measured
# transfer, for both servers the same way, and the order of the two servers alternates from
# round to round (the one measured second no longer inherits the other's leftovers each time).
# A round's download figure is the median of three downloads from each server, taken in turn,
# so that a burst of other work on the machine moves one of them and not the round; each
# server's CPU time per download is printed beside it (ours: the whole host process; nginx:
# its worker). Both servers speak TLS 1.3 with the same suite, AES-128-GCM, to the same
# client: left to its defaults this nginx speaks TLS 1.2 with AES-256-GCM, and the two would
# not be doing the same work.
# Our upload stays durable (flushed before it is answered); nginx's PUT is not flushed, so
# each round also writes the same bytes with dd and a flush at the end: the disk's own durable
# rate, the most any durable upload can reach, measured beside ours.
#
# Both servers run on the same two cores and every client on two others when the machine has
# four or more, so a client never takes a server's core; the bench says which.
#
# Usage: bench/transfer_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# WENDARO_BENCH_PARTS=listing (or transfers, download, peers) measures only the parts named; all
# but "download" (which is part of "transfers") by default.
# WENDARO_BENCH_PROFILE=FILE records the host under `perf record -g` into FILE (its memory
# figures are then perf's own).
# Aims: download >= 1.1 of nginx, upload >= 1.0, four peers >= 1.0, peak <= 64 MiB above idle,
# listing <= 1.0 of nginx's JSON index, event-loop delay <= 50 ms. No test checks them.
# On a busy machine these times move; bench/listing_instructions.sh counts what one listing
# costs the host in instructions, which do not.
set -euo pipefail
parts=${WENDARO_BENCH_PARTS:-transfers listing peers}
wants() { [[ " $parts " == *" $1 "* ]]; }
# "download" alone measures the download of the transfers and not their upload.
if wants transfers; then parts="$parts download"; fi

# nginx comes from the distribution; installed before entering the namespace, which has no
# way out.
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ] && ! command -v nginx >/dev/null; then
  apt-get install -y nginx >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y nginx >/dev/null; }
fi
source "$(dirname "$0")/bench_host_setup.sh"
bench_begin wendaro-bench "$@" -- wendaro_transfer_bench
bench_bin=$build/bench/wendaro_transfer_bench
if [ "$(nproc)" -ge 4 ]; then
  servers=(taskset -c 0,1) clients=(taskset -c 2,3)
  pinning="servers on CPUs 0-1, clients on CPUs 2-3"
else
  servers=() clients=()
  pinning="not pinned (fewer than 4 CPUs)"
fi
mkdir -p share/list dav nginx-temp

bench_identity server
bench_identity client
client_fp=$(bench_fingerprint client.pem)
if wants download || wants peers; then head -c $((1024 * 1024 * 1024)) /dev/urandom > share/big.bin; else : > share/big.bin; fi
for i in $(seq -w 0 1999); do : > share/list/f$i.txt; done
size=$(stat -c %s share/big.bin)

# The host reads its probe commands from a pipe that stays open for the whole run.
mkfifo probe.in
exec 3<>probe.in
host_input=probe.in
profiler=()
[ -n "${WENDARO_BENCH_PROFILE:-}" ] && profiler=(perf record -g -q -o "$WENDARO_BENCH_PROFILE" --)
bench_start_host "$client_fp" prefs.json "${servers[@]}" "${profiler[@]}"

nginx_port=$((port == 48443 ? 48444 : 48443))
cat > nginx.conf <<EOF
user root;
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  ssl_protocols TLSv1.2 TLSv1.3;
  client_body_temp_path $work/nginx-temp;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    root $work/share;
    location /list/ { autoindex on; autoindex_format json; }
    location /dav/ { root $work; dav_methods PUT; client_max_body_size 0; }
  }
}
EOF
"${servers[@]}" nginx -c "$work/nginx.conf" -p "$work" &
bench_pids+=("$!")
for _ in $(seq 100); do curl -sk -o /dev/null "https://127.0.0.1:$nginx_port/list/f0000.txt" && break; sleep 0.1; done
curl_bin=$(command -v curl)
tls=(--tls13-ciphers TLS_AES_128_GCM_SHA256)
curl() { "${clients[@]}" "$curl_bin" "${tls[@]}" "$@"; }
nginx_worker=$(pgrep -P "$(cat "$work/nginx.pid")" | head -n 1)
negotiated() { curl -skv "$@" -o /dev/null 2>&1 | sed -n 's/^\* SSL connection using //p' | head -n 1; }

# The host's largest event-loop delay since the last call, in ms.
probe() {
  local before
  before=$(grep -c '^probe' host.out || true)
  echo report >&3
  for _ in $(seq 50); do [ "$(grep -c '^probe' host.out || true)" -gt "$before" ] && break; sleep 0.1; done
  awk '/^probe/ {v = $2} END {print (v == "" ? "none" : v)}' host.out
}

auth=(--cert client.pem --key client.key)
kib() { awk -v k="$1" '$1 == k":" {print $2}' /proc/$host_pid/status; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
# The CPU time so far of the host (or of the process given), user and system of all its threads, in ms.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); printf "%d", ($12 + $13) * 1000 / hz}' "/proc/${1:-$host_pid}/stat"; }

idle_kib=$(kib VmRSS)
# The same probe with nothing to do: how late a timer runs on this machine anyway.
echo reset >&3
sleep 3
idle_delay=$(probe)

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN {print (a < b ? a : b)}'; }
mibs() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
# The median of the numbers given, and their spread: "median (min-max, +-N% of the median)".
spread() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {m = v[int((NR + 1) / 2)];
  half = (v[NR] - v[1]) / 2; printf "%.2f (%.2f-%.2f, +-%.0f%%)", m, v[1], v[NR], (m > 0 ? 100 * half / m : 0)}'; }
# Before each measured transfer, for either server alike: the previous round's writes reach the
# disk (so that their writeback does not run during this one) and the file is in the page cache.
settle() { sync; cat share/big.bin > /dev/null; }
# Odd rounds measure us first, even rounds nginx first.
in_order() { if [ $(($1 % 2)) = 1 ]; then "$2"; "$3"; else "$3"; "$2"; fi; }
ours_down=0 nginx_down=0 ours_up=0 nginx_up=0 disk_up=0 peak_down_kib=0 peak_up_kib=0 upload_delay=0
down_ratios=() up_ratios=() down_cpus=() nginx_down_cpus=()
echo "cores: $pinning; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tls: wendaro $(negotiated "${auth[@]}" "$api/roots?pairId=bench-pair"), nginx $(negotiated "https://127.0.0.1:$nginx_port/list/f0000.txt")"
# The machine is shared and single runs vary: three rounds, each printed.
if wants download; then
downloads_per_round=3
ours_download() {
  settle
  echo 5 > /proc/$host_pid/clear_refs
  local cpu_before
  cpu_before=$(cpu_ms)
  ours_speeds+=("$(curl -sk "${auth[@]}" -o /dev/null -w '%{speed_download}' "$api/content?pairId=bench-pair&rootId=r1&path=big.bin")")
  ours_cpus+=("$(($(cpu_ms) - cpu_before))")
  peak_down_kib=$(best "$peak_down_kib" "$(kib VmHWM)")
}
nginx_download() {
  settle
  local cpu_before
  cpu_before=$(cpu_ms "$nginx_worker")
  nginx_speeds+=("$(curl -sk -o /dev/null -w '%{speed_download}' "https://127.0.0.1:$nginx_port/big.bin")")
  nginx_cpus+=("$(($(cpu_ms "$nginx_worker") - cpu_before))")
}
# Upload through prepare + content; the same bytes PUT to nginx's WebDAV location.
ours_upload() {
  local prepared session token cpu_before
  prepared=$(curl -sk "${auth[@]}" -H 'content-type: application/json' --data-binary \
    "{\"pairId\":\"bench-pair\",\"rootId\":\"r1\",\"parentPath\":\"\",\"files\":[{\"id\":\"f\",\"name\":\"upload.bin\",\"size\":$size}]}" \
    "$api/upload/prepare")
  session=$(printf '%s' "$prepared" | python3 -c 'import json,sys; print(json.load(sys.stdin)["sessionId"])')
  token=$(printf '%s' "$prepared" | python3 -c 'import json,sys; print(json.load(sys.stdin)["files"]["f"]["token"])')
  settle
  echo 5 > /proc/$host_pid/clear_refs
  echo reset >&3
  cpu_before=$(cpu_ms)
  round_ours_up=$(curl -sk "${auth[@]}" -X POST -H 'Expect:' -T share/big.bin -o upload.answer -w '%{speed_upload}' \
    "$api/upload/content?pairId=bench-pair&sessionId=$session&fileId=f&token=$token")
  round_up_cpu=$(($(cpu_ms) - cpu_before))
  round_upload_delay=$(probe)
  upload_delay=$(best "$upload_delay" "$round_upload_delay")
  ours_up=$(best "$ours_up" "$round_ours_up")
  peak_up_kib=$(best "$peak_up_kib" "$(kib VmHWM)")
  cmp -s share/big.bin share/upload.bin || { echo "upload stored other bytes: $(cat upload.answer)"; exit 1; }
  rm -f share/upload.bin
}
nginx_upload() {
  settle
  round_nginx_up=$(curl -sk -H 'Expect:' -T share/big.bin -o /dev/null -w '%{speed_upload}' "https://127.0.0.1:$nginx_port/dav/up.bin")
  nginx_up=$(best "$nginx_up" "$round_nginx_up")
  rm -f dav/up.bin
}
for round in 1 2 3; do
  ours_speeds=() nginx_speeds=() ours_cpus=() nginx_cpus=()
  for _ in $(seq "$downloads_per_round"); do in_order "$round" ours_download nginx_download; done
  round_ours_down=$(median "${ours_speeds[@]}") round_nginx_down=$(median "${nginx_speeds[@]}")
  ours_down=$(best "$ours_down" "$round_ours_down")
  nginx_down=$(best "$nginx_down" "$round_nginx_down")
  down_ratios+=("$(ratio "$round_ours_down" "$round_nginx_down")")
  down_cpus+=("$(median "${ours_cpus[@]}")") nginx_down_cpus+=("$(median "${nginx_cpus[@]}")")
  printf 'round %s: download wendaro %s MiB/s, nginx %s MiB/s (medians of %s), ratio %s (aim >= 1.1); CPU per GiB: host %s ms, nginx worker %s ms\n' \
    "$round" "$(mibs "$round_ours_down")" "$(mibs "$round_nginx_down")" "$downloads_per_round" "${down_ratios[-1]}" \
    "${down_cpus[-1]}" "${nginx_down_cpus[-1]}"
  wants transfers || continue
  in_order "$round" ours_upload nginx_upload
  up_ratios+=("$(ratio "$round_ours_up" "$round_nginx_up")")
  settle
  started=$(date +%s.%N)
  "${servers[@]}" dd if=share/big.bin of=disk.bin bs=1M conv=fsync status=none
  disk=$(awk -v b="$size" -v s="$started" -v e="$(date +%s.%N)" 'BEGIN {printf "%.0f", b / (e - s)}')
  rm -f disk.bin
  disk_up=$(best "$disk_up" "$disk")
  printf 'round %s: upload wendaro %s MiB/s, nginx %s MiB/s, ratio %s (aim >= 1.0); disk durable %s MiB/s, wendaro/disk %s; event-loop delay %s ms (aim <= 50); host CPU %s ms\n' \
    "$round" "$(mibs "$round_ours_up")" "$(mibs "$round_nginx_up")" "${up_ratios[-1]}" "$(mibs "$disk")" \
    "$(ratio "$round_ours_up" "$disk")" "$round_upload_delay" "$round_up_cpu"
done
fi

# Four peers downloading the file at once from one server: their bytes together over the time
# the last one took. Our event-loop delay is measured meanwhile.
peer_count=4
peers_down() { # URL [curl options]: prints bytes per second of all peers together
  local url=$1 i started
  shift
  settle
  started=$(date +%s.%N)
  for i in $(seq "$peer_count"); do curl -sk "$@" -o /dev/null "$url" & done
  wait
  awk -v b="$((size * peer_count))" -v s="$started" -v e="$(date +%s.%N)" 'BEGIN {printf "%.0f", b / (e - s)}'
}
peers_ratios=() peers_delay=0
ours_peers() {
  echo reset >&3
  round_ours_peers=$(peers_down "$api/content?pairId=bench-pair&rootId=r1&path=big.bin" "${auth[@]}")
  round_peers_delay=$(probe)
  peers_delay=$(best "$peers_delay" "$round_peers_delay")
}
nginx_peers() { round_nginx_peers=$(peers_down "https://127.0.0.1:$nginx_port/big.bin"); }
if wants peers; then
for round in 1 2 3; do
  in_order "$round" ours_peers nginx_peers
  peers_ratios+=("$(ratio "$round_ours_peers" "$round_nginx_peers")")
  printf 'round %s: %s peers downloading at once: wendaro %s MiB/s, nginx (one worker) %s MiB/s, ratio %s (aim >= 1.0); event-loop delay %s ms (aim <= 50)\n' \
    "$round" "$peer_count" "$(mibs "$round_ours_peers")" "$(mibs "$round_nginx_peers")" "${peers_ratios[-1]}" \
    "$round_peers_delay"
done
fi

# Listing of 2000 entries and one small request, each the median of 10 on one connection.
median_ms() { sort -n | awk '{v[NR] = $1 * 1000} END {printf "%.3f", v[int((NR + 1) / 2)]}'; }
times_of() { local url=$1; local args=(); for _ in $(seq 11); do args+=(-o /dev/null "$url"); done
  curl -sk "${auth[@]}" -w '%{time_total}\n' "${args[@]}" | tail -n 10; }
ours_listing() {
  echo reset >&3
  round_list_ms=$(times_of "$api/list?pairId=bench-pair&rootId=r1&path=list" | median_ms)
  round_list_delay=$(probe)
}
nginx_listing() { round_index_ms=$(times_of "https://127.0.0.1:$nginx_port/list/" | median_ms); }
if wants listing; then
list_ms=999999 index_ms=999999 list_delay=0 list_ratios=()
for round in 1 2 3; do
  in_order "$round" ours_listing nginx_listing
  list_ms=$(least "$list_ms" "$round_list_ms")
  index_ms=$(least "$index_ms" "$round_index_ms")
  list_delay=$(best "$list_delay" "$round_list_delay")
  list_ratios+=("$(ratio "$round_list_ms" "$round_index_ms")")
  printf 'round %s: listing 2000 entries wendaro %s ms, nginx JSON index %s ms, ratio %s (aim <= 1.0); event-loop delay %s ms (aim <= 50)\n' \
    "$round" "$round_list_ms" "$round_index_ms" "${list_ratios[-1]}" "$round_list_delay"
done
small_ms=$(times_of "$api/roots?pairId=bench-pair" | median_ms)
lstat_ms=$("$bench_bin" lstat share/list)
floor_ms=$(awk -v a="$lstat_ms" -v b="$small_ms" 'BEGIN {printf "%.3f", a + b}')
read -r _ read_ms _ json_ms _ answer_ms < <("$bench_bin" listing share/list)
fi

echo "ratios to nginx: the median of three rounds (their range, half of it against the median), then the best rounds'"
if wants download; then
printf 'download 1 GiB: ratio %s, best wendaro %s MiB/s, nginx %s MiB/s, ratio %s (aim >= 1.1)\n' \
  "$(spread "${down_ratios[@]}")" "$(mib $((${ours_down%.*} / 1024)))" "$(mib $((${nginx_down%.*} / 1024)))" \
  "$(ratio "$ours_down" "$nginx_down")"
printf '  CPU per GiB downloaded, median of the rounds: host %s ms, nginx worker %s ms\n' \
  "$(median "${down_cpus[@]}")" "$(median "${nginx_down_cpus[@]}")"
fi
if wants transfers; then
printf 'upload 1 GiB:   ratio %s, best wendaro %s MiB/s (durable), nginx %s MiB/s, ratio %s (aim >= 1.0)\n' \
  "$(spread "${up_ratios[@]}")" "$(mib $((${ours_up%.*} / 1024)))" "$(mib $((${nginx_up%.*} / 1024)))" \
  "$(ratio "$ours_up" "$nginx_up")"
printf '  the disk'"'"'s own durable write of the same bytes (dd, flushed): %s MiB/s, wendaro/disk %s\n' \
  "$(mibs "$disk_up")" "$(ratio "$ours_up" "$disk_up")"
printf 'host memory: idle %s MiB, peak above idle: download %s MiB, upload %s MiB (aim <= 64)\n' \
  "$(mib "$idle_kib")" "$(mib $((peak_down_kib - idle_kib)))" "$(mib $((peak_up_kib - idle_kib)))"
fi
if wants peers; then
printf '%s peers at once: ratio %s (aim >= 1.0); event-loop delay, worst of three: %s ms (aim <= 50)\n' \
  "$peer_count" "$(spread "${peers_ratios[@]}")" "$peers_delay"
fi
if wants listing; then
printf 'listing 2000 entries: ratio %s, best wendaro %s ms, nginx JSON index %s ms, ratio %s (aim <= 1.0)\n' \
  "$(spread "${list_ratios[@]}")" "$list_ms" "$index_ms" "$(ratio "$list_ms" "$index_ms")"
printf '  beside lstat loop %s ms + small request %s ms = %s ms: ratio %s\n' \
  "$lstat_ms" "$small_ms" "$floor_ms" "$(ratio "$list_ms" "$floor_ms")"
printf '  of which, in process: folder read %s ms, JSON of the answer %s ms; both as the route makes them: %s ms\n' \
  "$read_ms" "$json_ms" "$answer_ms"
fi
printf 'event-loop delay, worst of three: upload %s ms, listing %s ms (aim <= 50); idle for 3 s: %s ms\n' \
  "$upload_delay" "${list_delay:-0}" "$idle_delay"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
