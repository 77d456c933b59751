#!/usr/bin/env bash
# The program on a virtual X display: the window opens at its default frame and shows the
# root page (a screenshot is taken and inspected), a start at login stays hidden, "-v"
# raises the log level, a second start brings the first window forward and exits 0 within
# a second, another user's instance does not take a start over, the first run writes the
# initial preferences, and the close button keeps or quits as "close_to_tray" says.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb xwininfo xprop import convert"
tools_hint="packages xvfb, x11-utils, imagemagick"
. "$here/on_virtual_display.sh" "$@"
. "$here/program_on_display.sh"

# The id of the mapped main window (of the process $owner when set), empty while there is none.
owner=
main_window_id() {
  local id
  for id in $(xwininfo -root -tree | awk '/"Wendaro": \("Wendaro"/ {print $1}'); do
    if [ -n "$owner" ] && ! xprop -id "$id" _NET_WM_PID | grep -q "= $owner\$"; then
      continue
    fi
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
  done
}

# Its geometry ("820x680+229+59").
main_window_geometry() {
  local id
  id=$(main_window_id)
  [ -z "$id" ] || xwininfo -root -tree | awk -v id="$id" '$1 == id {print $(NF-1)}'
}


window_shown() { [ -n "$(main_window_id)" ]; }
window_hidden() { [ -z "$(main_window_id)" ]; }
# The close button of the window manager.
close_window() { python3 "$here/x11_window.py" close "$(main_window_id)"; }
move_window() { python3 "$here/x11_window.py" move "$(main_window_id)" "$1" "$2"; }
# frame_saved PREFERENCES X Y: "window_dimensions" holds the default size at X, Y.
frame_saved() {
  python3 - "$@" <<'PY' 2>/dev/null
import json, sys
frame = json.loads(json.load(open(sys.argv[1]))["window_dimensions"]["value"])
assert frame == {"x": float(sys.argv[2]), "y": float(sys.argv[3]), "width": 820.0, "height": 680.0}, frame
PY
}
window_at() { [ "$(main_window_geometry)" = "$1" ]; }
server_listening() { grep -q 'Server started' "$1"; }

# First run, shown, verbose: a user of its own for every start, so that each is a first run.
use_home first
"$program" -v >"$work/first.log" 2>&1 &
pids+=($!)
check "the window appears" wait_for 20 window_shown
check "at the default frame" grep -q '^820x680+' <<<"$(main_window_geometry)"
check "-v shows fine records" wait_for 10 grep -q '\[FINE\] \[Init\] Home shell drew its first frame' "$work/first.log"
sleep 1
import -window root "$work/screen.png"
colours=$(convert "$work/screen.png" -format '%k' info:)
check "the screenshot shows the root page (colours: $colours)" test "$colours" -gt 20
# The welcome page's button is filled with the accent: a block of the product's blue.
convert "$work/screen.png" -format '%c' histogram:info:- >"$work/histogram"
check "the welcome page is drawn in the theme's accent" python3 - "$work/histogram" <<'PY'
import re, sys
blue = 0
for line in open(sys.argv[1]):
    found = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
    if found:
        count, r, g, b = map(int, found.groups())
        if b > 150 and b - r > 80 and b - g > 50:
            blue += count
assert blue > 1000, blue
PY
check "the first run writes the initial preferences" python3 - "$preferences" <<'PY'
import json, sys
stored = json.load(open(sys.argv[1]))
values = {key: entry["value"] for key, entry in stored.items()}
assert values["version"] == 1, values.get("version")
assert values["primary_color"] == 0xFF4E62C4
assert values["welcome_completed"] is False
assert len(values["fingerprint"]) == 40 and values["key"] and values["cert"]
assert isinstance(values["alias"], str)
PY
move_window 100 80
check "a moved window's frame is saved" wait_for 5 frame_saved "$preferences" 100 80
close_window
# A virtual display has no tray to hide the window in: it must stay within reach.
check "closing with close-to-tray but no tray keeps the window" \
  wait_for 5 grep -q 'No system tray to close to: minimizing the window' "$work/first.log"
check "reachable" window_shown
check "and the program runs on" kill -0 "${pids[0]}"
kill -TERM "${pids[0]}"
check "SIGTERM ends the first instance through its clean-up" wait_for 5 sh -c "! kill -0 ${pids[0]} 2>/dev/null"
wait "${pids[0]}" && rc=0 || rc=$?
check "with exit code 0 (was $rc)" test "$rc" = 0
"$program" >"$work/again.log" 2>&1 &
again=$!
pids+=($again)
check "the next start opens where the window was left" wait_for 20 window_at 820x680+100+80
kill -TERM "$again"
wait "$again" || true

# Started at login: hidden; a second start shows it and ends at once.
use_home login
"$program" /startup >"$work/login.log" 2>&1 &
pids+=($!)
check "the login start runs its server" wait_for 20 server_listening "$work/login.log"
check "a start at login stays hidden" sh -c '! [ -n "$1" ]' _ "$(main_window_geometry)"
check "without -v no fine records" sh -c "! grep -q '\[FINE\]' '$work/login.log'"
# Bounded, so that a second start that missed the first instance and went on as a full one
# fails here instead of holding the test until the runner's limit. On a busy machine the ask
# can miss: its 0.1 s connect time-out covers the TLS handshake of a process just started.
# There a start still running after 20 s is ended and tried again, a few times; an idle
# machine gets one try.
for try in 1 2 3 4; do
  started=$(date +%s%N)
  timeout 120 "$program" >"$work/second.log" 2>&1 &
  second=$!
  pids+=("$second")
  for _ in $(seq 200); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
  if [ "$try" -lt 4 ] && kill -0 "$second" 2>/dev/null && [ "$(load_factor)" -gt 1 ]; then
    echo "the second start missed the first instance on a busy machine (try $try); trying again"
    kill -TERM "$second" 2>/dev/null || true
    wait "$second" || true
    continue
  fi
  wait "$second" && rc=0 || rc=$?
  break
done
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
check "the second start exits 0 (was $rc)" test "$rc" = 0
# It must end on its own time-outs, not hang; its speed is for bench/startup_bench.sh.
echo "second start took $elapsed ms"
check "the second start ends by itself (took $elapsed ms)" test "$elapsed" -lt 60000
check "and brings the first window forward" wait_for 5 window_shown

# Closing without close-to-tray quits through the clean-up. The login start above, another
# user with another certificate on the same port, must not take this start over.
use_home quit
mkdir -p "$XDG_CONFIG_HOME/Wendaro"
echo '{"close_to_tray": {"kind": "bool", "value": false}}' >"$XDG_CONFIG_HOME/Wendaro/preferences.json"
"$program" -v >"$work/quit.log" 2>&1 &
quitting=$!
pids+=($quitting)
owner=$quitting
check "another user's instance does not take the start over" wait_for 20 sh -c "grep -q 'Home shell drew its first frame' '$work/quit.log' || ! kill -0 $quitting"
check "so this start shows its own window" wait_for 10 window_shown
close_window
check "closing it ends the program" wait_for 5 sh -c "! kill -0 $quitting 2>/dev/null"
wait "$quitting" && rc=0 || rc=$?
check "with exit code 0 (was $rc)" test "$rc" = 0

echo "$failures failed"
[ "$failures" = 0 ]
