#!/usr/bin/env bash
# The whole application on a virtual X display, driven through its settings page: a new
# port moves the server (probed on 127.0.0.1 only) and German from the language dialog
# relabels the window and the tray's menu. A user of its own, past the welcome.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools_hint="package xvfb"
. "$here/on_virtual_display.sh" "$@"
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
