#!/usr/bin/env bash
# The file browser with a real listing drawn on a virtual X display at four window sizes, as
# a list and as a grid, light and dark, in English and in Arabic, and light in Finnish, German,
# Greek and Russian, and its selection bar and a failed download's row at two; the pictures
# stay in the build folder under screenshots/browser.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools_hint="package xvfb"
. "$here/on_virtual_display.sh" "$@"
build=${WENDARO_BUILD_DIR:-$here/../../build}
out=$build/screenshots/browser
rm -rf "$out"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb WENDARO_SCREENSHOT_DIR=$out "$build/tests/test_screens" \
  --gtest_filter='BrowserScreenshots.*'
count=$(find "$out" -name '*.png' | wc -l)
if [ "$count" -ne 92 ]; then
  echo "not ok - expected 92 pictures in $out, found $count"
  exit 1
fi
echo "ok - $count pictures in $out"
