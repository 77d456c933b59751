#!/usr/bin/env bash
# Starts of the program on a profile whose lock an earlier run left behind, or that a live
# program holds, on a virtual X display and without root's right to pass over file modes (as
# a person's own program runs): a lock whose holder is gone is taken over at once whatever its
# mode, and the temporary copies an interrupted write left are removed; a lock that cannot be
# taken, or whose holder does not show its window, is said on screen and in the log, naming
# the lock file, and the start ends with a non-zero code once the person quits it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb xdotool flock setpriv"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"

as_user=()
[ "$(id -u)" != 0 ] || as_user=(setpriv --bounding-set=-dac_override,-dac_read_search)

# use_profile NAME: a home and a profile folder of their own; sets $folder and $lock.
use_profile() {
  use_home "$1"
  mkdir -p "$XDG_CONFIG_HOME/Wendaro"
  folder=$XDG_CONFIG_HOME/Wendaro
  lock=$folder/preferences.json.lock
}
# stale_lock MODE: the lock file of a program that is gone, at that mode.
stale_lock() {
  echo 4194303 >"$lock"
  chmod "$1" "$lock"
}
# start NAME: one start of the program, logging to $work/NAME.log; its pid in $started.
start() {
  log=$work/$1.log
  "${as_user[@]}" timeout 300 "$program" -v >"$log" 2>&1 &
  started=$!
  pids+=("$started")
}
running() { kill -0 "$1" 2>/dev/null; }
gone() { ! running "$1"; }
ended_with() {  # ended_with CODE PID
  local rc=0
  wait "$2" || rc=$?
  [ "$rc" = "$1" ] || { echo "exit code $rc"; tail -5 "$log"; return 1; }
}
home_drawn() { grep -q 'Home shell drew its first frame' "$log"; }
shown_window() { xdotool search --onlyvisible --name '^Wendaro$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(shown_window)" ]; }
says() { grep -qF "$1" "$log"; }

for mode in 0444 0000; do
  use_profile "stale-$mode"
  stale_lock "$mode"
  # A whole copy of the preferences that a write killed before its rename left behind.
  printf '{"key":{"kind":"string","value":"secret"}}\n' >"$folder/.preferences-Ab12Cd"
  start "stale-$mode"
  check "a start past a stale lock at $mode goes on" wait_for 30 home_drawn
  check "without waiting for a holder" bash -c "! grep -q 'did not show its window' '$log'"
  check "it removed the temporary copy an earlier run left" test ! -e "$folder/.preferences-Ab12Cd"
  kill -TERM "$started"
  check "and ends on SIGTERM with exit code 0" ended_with 0 "$started"
done

# A live program holds the profile and shows no window: after the hand-over's few seconds the
# start says so on screen, and the Quit button ends it.
use_profile held
# The holder itself holds the lock, so that ending it lets go.
bash -c 'exec 9>>"$1" && flock -x 9 && exec sleep 600' holder "$lock" &
pids+=("$!")
check "the holder holds the lock" wait_for 10 bash -c "! flock -n '$lock' true"
start held
check "a start beside a silent holder shows why it cannot start" wait_for 30 window_shown
check "the log names the lock file" says "The profile lock file $lock cannot be taken: another process holds it"
check "it waits for the person" running "$started"
window=$(shown_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
# The button stands below the texts on the window's middle line: a click on the texts does nothing.
press_quit() {
  local y
  for y in $(seq $((HEIGHT / 2)) 6 $((HEIGHT - 6))); do
    xdotool mousemove --window "$window" $((WIDTH / 2)) "$y" click 1
    sleep 0.2
    gone "$started" && return 0
  done
  return 1
}
check "its Quit button ends it" press_quit
check "with a non-zero exit code" ended_with 1 "$started"

# A start ended while it waits for the profile, as a logout during a slow start ends it, ends
# as a running program does: with exit code 0. A listener on the show request's port tells
# when the start asks the holder to show itself, by then past the moment its signals are
# watched; it takes connections and answers none, for at most two minutes.
asked=$work/show-requests
python3 - "$asked" <<'PY' &
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 41288))
server.listen(16)
server.settimeout(120)
held = []
try:
    while True:
        connection, _ = server.accept()
        held.append(connection)
        with open(sys.argv[1], "a") as out:
            out.write("asked\n")
except socket.timeout:
    pass
PY
pids+=("$!")
start held-then-ended
check "a start beside the holder asks it to show itself" wait_for 30 test -s "$asked"
kill -TERM "$started"
check "SIGTERM ends it while it waits" wait_for 30 gone "$started"
check "with exit code 0" ended_with 0 "$started"

# A lock file that cannot be opened, in a folder that cannot be written: nothing can replace it.
use_profile unusable
stale_lock 0000
chmod 0500 "$folder"
start unusable
check "a start on a lock it can neither open nor replace says so on screen" wait_for 30 window_shown
check "the log names the lock file" says "The profile lock file $lock cannot be taken: it cannot be opened, nor replaced"
check "closing the window ends it" bash -c "python3 '$here/x11_window.py' close $(shown_window) && sleep 0.1"
check "with a non-zero exit code" wait_for 30 gone "$started"
check "of 1" ended_with 1 "$started"
chmod 0700 "$folder"

# The same, ended with Escape.
use_profile unusable-escape
stale_lock 0000
chmod 0500 "$folder"
start unusable-escape
check "shown again" wait_for 30 window_shown
xdotool windowactivate --sync "$(shown_window)" 2>/dev/null || xdotool windowfocus --sync "$(shown_window)" || true
xdotool key Escape
check "Escape ends it with a non-zero exit code" wait_for 30 gone "$started"
check "of 1" ended_with 1 "$started"
chmod 0700 "$folder"

echo "$failures failed"
[ "$failures" = 0 ]
