#!/usr/bin/env bash
# The whole application on a virtual X display, driven through its settings page: a new
# port moves the server (probed on 127.0.0.1 only) and German from the language dialog
# relabels the window and the tray's menu. A user of its own, past the welcome.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$here/../../scripts/in-private-network.sh" bash "$0" "$@"
fi
if ! command -v xvfb-run >/dev/null; then
  echo "SKIPPED: xvfb-run is not installed (package xvfb)"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] || [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
build=${WENDARO_BUILD_DIR:-$here/../../build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME/Wendaro"
preferences=$XDG_CONFIG_HOME/Wendaro/preferences.json
cat >"$preferences" <<'JSON'
{"version": {"kind": "int", "value": 1}, "welcome_completed": {"kind": "bool", "value": true},
 "primary_color": {"kind": "int", "value": 4283327172}, "locale": {"kind": "string", "value": "en"}}
JSON
timeout 150 "$build/tests/settings_program_e2e" "$preferences" "$build/screenshots/settings_program"
echo "ok - the settings drove the whole application"
