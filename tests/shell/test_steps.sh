# Sourced by the tests that drive the program from the shell: a named check that counts its
# failures, and a wait for an event. A wait's bound only shows that the event comes at all:
# on a busy machine a start or a clean-up takes many times its usual second, so each bound
# is stretched threefold, and further by the machine's load when more tasks want a core than
# there are cores.
failures=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "ok - $name"; else echo "not ok - $name"; failures=$((failures + 1)); fi
}
load_factor() {  # prints the runnable tasks per core, rounded up, at least 1 and at most 10
  awk -v cores="$(nproc)" '{
    split($4, runnable, "/")
    waiting = $1 > runnable[1] - 1 ? $1 : runnable[1] - 1
    factor = int(waiting / cores + 0.999)
    print (factor < 1 ? 1 : (factor > 10 ? 10 : factor))
  }' /proc/loadavg 2>/dev/null || echo 1
}
wait_for() {  # wait_for SECONDS COMMAND...: true once the command succeeds
  local stretch
  stretch=$(load_factor)
  [ "$stretch" -ge 3 ] || stretch=3
  local deadline=$(( $(date +%s) + $1 * stretch ))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
