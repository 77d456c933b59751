#!/usr/bin/env bash
# Download manager benchmark on loopback, inside a private network namespace: the
# benchmark host serves a 1 GiB file through the files API; the download manager fetches
# it into its session folder, and curl fetches the same file from the same host with the
# same client certificate, straight to disk. The client's resident-memory growth during its
# fetch is the peak (VmHWM after clear_refs) above its resident size before it, the largest
# of the rounds.
#
# Cores: the host runs on the first allowed core and each client (ours, curl) on the next
# two, so both clients get the same cores and neither competes with the host; our client
# decrypts on its event loop and writes on the file-work pool, curl does both in one
# thread. With fewer cores all share what there is. Repeats: three rounds, ours and curl alternating; the best of each counts, as the
# machine is shared and single runs vary widely.
#
# Usage: bench/download_manager_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# Targets: ratio >= 0.9 of curl, client memory growth <= 32 MiB.
set -euo pipefail
source "$(dirname "$0")/bench_host_setup.sh"
bench_begin wendaro-dlbench "$@" -- wendaro_transfer_bench wendaro_download_bench
client_bin=$build/bench/wendaro_download_bench
mkdir -p share
export TMPDIR=$work # the client's session folders

cores=($(taskset -pc $$ | awk -F': ' '{print $2}' | tr ',' ' ' | awk '{for (i = 1; i <= NF; i++) { n = split($i, r, "-"); if (n == 2) for (c = r[1]; c <= r[2]; c++) print c; else print $i }}'))
host_core=${cores[0]}
client_cores=${cores[1]:-${cores[0]}}
[ -n "${cores[2]:-}" ] && client_cores=$client_cores,${cores[2]}

bench_identity server
server_fp=$(bench_fingerprint server.pem)
client_fp=$("$client_bin" identity --prefs "$work/client-prefs.json" --cert client.pem --key client.key)
head -c $((1024 * 1024 * 1024)) /dev/urandom > share/big.bin
size=$(stat -c %s share/big.bin)

bench_start_host "$client_fp" host-prefs.json taskset -c "$host_core"

ours=0 theirs=0 bare=0 growth_kib=
for _ in 1 2 3; do
  read -r copy seconds kib < <(taskset -c "$client_cores" "$client_bin" fetch --prefs "$work/client-prefs.json" \
    --port "$port" --server-fingerprint "$server_fp" --path big.bin --size "$size")
  cmp -s share/big.bin "$copy" || { echo "the download manager stored other bytes"; exit 1; }
  rm -rf "$work/wendaro_download_sessions"
  ours=$(best "$ours" "$(awk -v s="$size" -v t="$seconds" 'BEGIN {print s / t}')")
  growth_kib=$(best "$kib" "${growth_kib:-0}")
  speed=$(taskset -c "$client_cores" curl -sk --cert client.pem --key client.key -o curl.bin -w '%{speed_download}' \
    "$api/content?pairId=bench-pair&rootId=r1&path=big.bin")
  rm -f curl.bin
  theirs=$(best "$theirs" "$speed")
  # The client's content stream alone (no manager, no disk), to tell where a gap lies.
  read -r _ seconds _ < <(taskset -c "$client_cores" "$client_bin" fetch --prefs "$work/client-prefs.json" \
    --port "$port" --server-fingerprint "$server_fp" --path big.bin --size "$size" --read-only)
  bare=$(best "$bare" "$(awk -v s="$size" -v t="$seconds" 'BEGIN {print s / t}')")
done

mibps() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
printf 'download manager 1 GiB: %s MiB/s, curl %s MiB/s, ratio %s (target >= 0.9)\n' \
  "$(mibps "$ours")" "$(mibps "$theirs")" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
printf '  the client stream alone, without the manager and the disk: %s MiB/s\n' "$(mibps "$bare")"
printf 'client memory growth during the fetch: %s MiB (target <= 32; host on core %s, clients on cores %s)\n' \
  "$(awk -v k="$growth_kib" 'BEGIN {printf "%.1f", k / 1024}')" "$host_core" "$client_cores"
