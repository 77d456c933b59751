# Set-up shared by the benchmarks that drive the benchmark host (wendaro_transfer_bench
# serving one folder through the files API). Sourced by them, not run on its own:
#
#   source "$(dirname "$0")/bench_host_setup.sh"
#   bench_begin wendaro-load "$@" -- wendaro_transfer_bench [more binaries]
#   bench_identity server; bench_identity client
#   bench_start_host "$(bench_fingerprint client.pem)" host-prefs.json [launcher...]
#
# bench_begin sets $here, $build (the first argument, else $WENDARO_BUILD_DIR, else ./build)
# and $work, and runs the calling script again inside a private network namespace; from
# then on the script works in $work, which goes at exit together with the host and every
# process listed in $bench_pids. bench_start_host sets $host_pid, $port and $api.

here=$(cd "$(dirname "$0")" && pwd)
host_pid=
bench_pids=()

bench_begin() {
  local prefix=$1 binary
  shift
  local given=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do given+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  build=$(cd "${given[0]:-${WENDARO_BUILD_DIR:-$here/../build}}" && pwd)
  for binary in "$@"; do
    [ -x "$build/bench/$binary" ] || { echo "missing $build/bench/$binary (build the $binary target)" >&2; exit 1; }
  done
  if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
    exec bash "$here/../scripts/in-private-network.sh" bash "$0" "$build"
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/$prefix-XXXXXX")
  trap bench_cleanup EXIT
  cd "$work"
}

bench_cleanup() {
  local pid
  for pid in $host_pid "${bench_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# A key and self-signed certificate like the program's own (RSA 2048): NAME.key, NAME.pem.
bench_identity() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=bench-$1" \
    >/dev/null 2>&1
}

# The SHA-1 fingerprint of a certificate, as the program pins it.
bench_fingerprint() {
  openssl x509 -in "$1" -outform DER | sha1sum | cut -d' ' -f1
}

# Serves $work/share with server.key and server.pem to the client of the given fingerprint,
# started through the launcher given after the preferences file (a taskset, say); reads its
# commands from $host_input when that is set.
bench_start_host() {
  local client_fp=$1 prefs=$2
  shift 2
  # A process started in the background reads nothing by default.
  "$@" "$build/bench/wendaro_transfer_bench" serve --root "$work/share" --key server.key --cert server.pem \
    --client-fingerprint "$client_fp" --prefs "$work/$prefs" --port 0 < "${host_input:-/dev/null}" \
    > host.out 2> host.err &
  host_pid=$!
  for _ in $(seq 100); do grep -q '^ready' host.out 2>/dev/null && break; sleep 0.1; done
  port=$(awk '/^ready/ {print $2}' host.out)
  [ -n "$port" ] || { echo "host did not start:"; cat host.err; exit 1; }
  api="https://127.0.0.1:$port/zelcor/remote/wendaro"
}

# The larger of two numbers, for keeping the best round.
best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a > b ? a : b)}'; }
