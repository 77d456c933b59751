# Sourced by the tests that drive the program from the shell: a named check that counts its
# failures, and a wait for an event. A wait's bound only shows that the event comes at all:
# on a busy machine a start or a clean-up takes many times its usual second, so each bound
# is stretched threefold.
failures=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "ok - $name"; else echo "not ok - $name"; failures=$((failures + 1)); fi
}
wait_for() {  # wait_for SECONDS COMMAND...: true once the command succeeds
  local deadline=$(( $(date +%s) + $1 * 3 ))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
