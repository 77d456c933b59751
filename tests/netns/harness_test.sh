#!/usr/bin/env bash
# Checks run_in_hosts.sh itself: the hosts it builds, that it passes the command's exit code
# on, bounds the command's time, and leaves no namespace, process or folder behind, also
# when it is interrupted.
set -uo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "skipped: the test hosts need root"
  exit 77
fi
harness="$(dirname "$0")/run_in_hosts.sh"
work=$(mktemp -d /tmp/wendaro-netns-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Run inside the hosts: notes the run's id, folder and every process of every host.
record_run() {
  cat >"$work/record.sh" <<'EOF'
#!/bin/sh
{
  echo "id=$NETNS_ID"
  echo "dir=$NETNS_RUN_DIR"
  for ns in $(ip netns list | awk '{print $1}' | grep "^$NETNS_ID-"); do
    for pid in $(ip netns pids "$ns"); do
      # With its start time, so that a number taken again by a new process is not mistaken for it.
      echo "pid=$pid $(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f20)"
    done
  done
} >"$1.part"
mv "$1.part" "$1"
EOF
  chmod +x "$work/record.sh"
}

# Everything a run noted must be gone once the harness has ended.
expect_clean() {
  local record=$1 label=$2 id dir pid
  [ -s "$record" ] || { fail "$label: the command did not run"; return; }
  id=$(sed -n 's/^id=//p' "$record")
  dir=$(sed -n 's/^dir=//p' "$record")
  [ -n "$id" ] || { fail "$label: no run id"; return; }
  if ip netns list | grep -q "^$id-"; then fail "$label: namespaces left: $(ip netns list | grep "^$id-" | tr '\n' ' ')"; fi
  [ -e "$dir" ] && fail "$label: run folder $dir left"
  while read -r pid started; do
    # A killed process takes a moment to end on a loaded machine: it is given 20 s.
    for _ in $(seq 200); do still_running "$pid" "$started" || break; sleep 0.1; done
    if still_running "$pid" "$started"; then
      fail "$label: process $pid left running: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    fi
  done < <(sed -n 's/^pid=//p' "$record")
  [ "$(grep -c '^pid=' "$record")" -ge 2 ] || fail "$label: no daemon processes were recorded"
}

# Whether the recorded process still runs: gone, a zombie, dead, exiting (PF_EXITING) or a
# new process under the same number all count as ended.
still_running() {
  local pid=$1 started=$2 stat state flags
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  [ -n "$stat" ] || return 1
  # The name in parentheses may hold blanks; the fields after it are plain.
  read -r state _ _ _ _ _ flags _ <<<"${stat##*) }"
  case $state in Z | X | x) return 1 ;; esac
  (((flags & 0x4) != 0)) && return 1
  [ -n "$started" ] && [ "$(cut -d' ' -f20 <<<"${stat##*) }")" != "$started" ] && return 1
  return 0
}

record_run

# Three hosts, each with its address, its bus and its own daemon; the command runs in host 1.
cat >"$work/hosts.sh" <<'EOF'
#!/bin/sh
set -e
"$1" "$2"
test "$NETNS_HOSTS" = 3 && test "$NETNS_HOST" = 1
for k in 1 2 3; do
  in-host $k ip -4 -o addr show dev eth0 | grep -q "inet 192.0.2.$k/24"
  in-host $k sh -c 'test "$NETNS_HOST" = '$k
  name=$(in-host $k dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetHostName | sed -n 's/.*string "\(.*\)"/\1/p')
  test "$name" = host$k
done
in-host 3 ip route get 192.0.2.1 | grep -q 'dev eth0'
EOF
chmod +x "$work/hosts.sh"
timeout 120 bash "$harness" -n 3 -t 60 -- "$work/hosts.sh" "$work/record.sh" "$work/hosts.record"
rc=$?
[ $rc = 0 ] || fail "three hosts: exit code $rc"
expect_clean "$work/hosts.record" "three hosts"

# The command's exit code is the harness's.
timeout 120 bash "$harness" -n 1 -t 60 -- sh -c '"$1" "$2"; exit 7' sh "$work/record.sh" "$work/exit.record"
rc=$?
[ $rc = 7 ] || fail "exit code: expected 7, got $rc"
expect_clean "$work/exit.record" "exit code"

# The command's time is bounded: a command that would sleep 10 minutes is ended at its limit.
# The bound shows that the limit cut it short, not how fast a busy machine is.
start=$(date +%s)
timeout 900 bash "$harness" -n 1 -t 20 -- sh -c '"$1" "$2"; exec sleep 600' sh "$work/record.sh" "$work/limit.record"
rc=$?
elapsed=$(($(date +%s) - start))
[ $rc = 124 ] || fail "time limit: expected 124, got $rc"
[ $elapsed -lt 500 ] || fail "time limit: the command was not cut short ($elapsed s)"
expect_clean "$work/limit.record" "time limit"

# An interrupted harness still cleans up, including what the command started in other hosts.
bash "$harness" -n 2 -t 60 -- sh -c 'in-host 2 sleep 60 & sleep 0.5; "$1" "$2"; exec sleep 60' sh \
  "$work/record.sh" "$work/interrupt.record" &
harness_pid=$!
for _ in $(seq 200); do [ -s "$work/interrupt.record" ] && break; sleep 0.1; done
kill -TERM $harness_pid
for _ in $(seq 150); do kill -0 $harness_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $harness_pid 2>/dev/null; then
  fail "interrupted: the harness did not end"
  kill -KILL $harness_pid
fi
wait $harness_pid
rc=$?
[ $rc = 143 ] || fail "interrupted: expected 143, got $rc"
expect_clean "$work/interrupt.record" "interrupted"

# A wrong call is refused before anything is made.
bash "$harness" -n 0 -- true 2>/dev/null
rc=$?
[ $rc = 64 ] || fail "usage: expected 64, got $rc"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all harness checks passed"
