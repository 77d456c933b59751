#!/usr/bin/env bash
# Whether the main window is in front, asked of a real X display: the window-on-top tests of
# test_core on a virtual display of their own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/on_virtual_display.sh" "$@"
build=${WENDARO_BUILD_DIR:-$here/../../build}
tests=$build/tests/test_core
[ -x "$tests" ] || { echo "SKIPPED: $tests is not built"; exit 0; }
QT_QPA_PLATFORM=xcb "$tests" --gtest_filter='WindowOnTopX11.*'
