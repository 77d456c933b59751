# Shared by the curl peer tests: sourced after the script has entered a private network.
# Gives a work folder removed on exit, `check NAME COMMAND...` with its counters, a client
# certificate for curl ($work/client.crt, .key; its $fingerprint) and `start_host`.
build=${WENDARO_BUILD_DIR:-$here/../../build}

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
  -subj /CN=curl-peer -days 2 2>/dev/null
fingerprint=$(openssl x509 -in "$work/client.crt" -outform DER | sha1sum | cut -d' ' -f1)

# start_host BINARY FILTER DIR_VARIABLE: runs the gtest host with its work folder in the
# named variable and waits until it wrote its port; sets $host_pid and $port.
start_host() {
  local binary=$build/tests/$1
  [ -x "$binary" ] || { echo "missing $binary"; exit 1; }
  env "$3=$work" QT_QPA_PLATFORM=offscreen timeout 150 "$binary" \
    --gtest_filter="$2" >"$work/host.log" 2>&1 &
  host_pid=$!
  for _ in $(seq 900); do
    [ -s "$work/port" ] && break
    sleep 0.1
  done
  [ -s "$work/port" ] || { cat "$work/host.log"; echo "the host did not start"; exit 1; }
  port=$(cat "$work/port")
}

# stop_host STOP_FILE: asks the host to finish and sets $host_status.
stop_host() {
  touch "$work/$1"
  host_status=0
  wait "$host_pid" || host_status=$?
  host_pid=
}
