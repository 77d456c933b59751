#!/usr/bin/env bash
# The program's first start on a virtual X display, driven with the pointer: the welcome
# pages, Next, Next, "Get started", the shared folders page (whose folder picker answers a
# temporary folder), "Add folder", "Done", then home with "welcome_completed" stored and the
# folder shared; the next start shows no welcome.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
needed_tools="Xvfb xwininfo import convert"
tools_hint="packages xvfb, x11-utils, imagemagick"
. "$here/on_virtual_display.sh" "$@"
if ! python3 -c 'import ctypes.util, sys; sys.exit(0 if ctypes.util.find_library("Xtst") else 1)'; then
  echo "SKIPPED: libXtst is not installed"
  exit 0
fi
unset QT_QPA_PLATFORM
build=${WENDARO_BUILD_DIR:-$here/../../build}
program=$build/Wendaro
work=$(mktemp -d)
pid=
# The pictures and logs of the run stay in the build folder.
kept=$build/screenshots/welcome_first_start
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$work"/*.png "$work"/*.log "$kept"/ 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/test_steps.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data TMPDIR=$work/home/tmp
mkdir -p "$TMPDIR" "$work/Shared"
preferences=$XDG_CONFIG_HOME/Wendaro/preferences.json

# The mapped main window's geometry: "WIDTHxHEIGHT+X+Y".
geometry() {
  local id
  for id in $(xwininfo -root -tree | awk '/"Wendaro": \("Wendaro"/ {print $1}'); do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      xwininfo -root -tree | awk -v id="$id" '$1 == id {print $(NF-1)}'
      return
    fi
  done
}
window_shown() { [ -n "$(geometry)" ]; }
read_geometry() {
  local g
  g=$(geometry)
  width=${g%%x*}; g=${g#*x}; height=${g%%+*}; g=${g#*+}; left=${g%%+*}; top=${g#*+}
}
# The bottom bar's button of the welcome and shared folders pages, across the window's foot.
click_bottom_button() {
  read_geometry
  python3 "$here/x11_pointer.py" click $(( left + width / 2 )) $(( top + height - 40 ))
}
preference() {  # preference KEY: the stored value as JSON
  python3 - "$preferences" "$1" <<'PY' 2>/dev/null
import json, sys
print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2], {}).get("value")))
PY
}
stored() { [ "$(preference "$1")" = "$2" ]; }
folder_shared() { preference shared_roots_v1 | grep -q "$work/Shared"; }

WENDARO_TEST_PICKED_FOLDER=$work/Shared "$program" -v >"$work/first.log" 2>&1 &
pid=$!
check "the window appears" wait_for 30 window_shown
check "the welcome pages are shown" wait_for 10 grep -q 'Showing the welcome pages' "$work/first.log"
sleep 2
import -window root "$work/welcome.png"
for step in next next get-started; do
  click_bottom_button
  sleep 1.5
  import -window root "$work/after-$step.png"
done
import -window root "$work/folders.png"
# "Add folder" is the one line in the accent colour between the page's bar and its foot.
read_geometry
spot=$(python3 - "$work/folders.png" "$left" "$top" "$width" "$height" <<'PY'
import collections, subprocess, sys
image, left, top, width, height = sys.argv[1], *map(int, sys.argv[2:])
crop = f"{width}x{height - 200}+{left}+{top + 100}"
pixels = subprocess.run(["convert", image, "-crop", crop, "+repage", "txt:-"], capture_output=True, text=True).stdout
# Text edges carry coloured fringes: the add row's icon and label are the densest band.
bands = collections.defaultdict(list)
for line in pixels.splitlines()[1:]:
    at, _, rest = line.partition(":")
    r, g, b = (float(c) for c in rest.split("(")[1].split(")")[0].split(",")[:3])
    if b > 150 and b - r > 80 and b - g > 50:
        x, y = map(int, at.split(","))
        bands[y // 24].append((x, y))
if not bands:
    sys.exit(1)
band = max(bands.values(), key=len)
if len(band) < 100:
    sys.exit(1)
print(left + sum(x for x, _ in band) // len(band), top + 100 + sum(y for _, y in band) // len(band))
PY
) || spot=
check "the shared folders page shows its add row" test -n "$spot"
if [ -n "$spot" ]; then
  python3 "$here/x11_pointer.py" click $spot
fi
check "the picked folder is shared" wait_for 10 folder_shared
sleep 1
click_bottom_button
check "\"Done\" finishes the welcome: welcome_completed is stored" wait_for 10 stored welcome_completed true
# Once the welcome pages have faded out (half a second) and are gone, the home shell that
# they covered is drawn in their place, not an empty window.
sleep 1.5
import -window root "$work/home.png"
colours=$(convert "$work/home.png" -format '%k' info:)
check "the home shell is drawn (colours: $colours)" test "$colours" -gt 20
kill -TERM "$pid"
wait "$pid" && rc=0 || rc=$?
pid=
check "the program ends with code 0 (was $rc)" test "$rc" = 0

"$program" -v >"$work/again.log" 2>&1 &
pid=$!
check "the next start shows its window" wait_for 30 window_shown
check "and its home shell" wait_for 10 grep -q 'Home shell drew its first frame' "$work/again.log"
check "without the welcome pages" sh -c "! grep -q 'Showing the welcome pages' '$work/again.log'"
check "the folder is still shared" folder_shared

echo "$failures failed"
[ "$failures" = 0 ]
