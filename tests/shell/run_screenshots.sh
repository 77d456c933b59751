#!/usr/bin/env bash
# Draws views on a virtual X display through the screens' test binary and keeps the pictures
# in the build folder: run_screenshots.sh <folder under screenshots/> <test filter> <count>.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools_hint="package xvfb"
. "$here/on_virtual_display.sh" "$@"
folder=$1 filter=$2 expected=$3
build=${WENDARO_BUILD_DIR:-$here/../../build}
out=$build/screenshots/$folder
rm -rf "$out"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb WENDARO_SCREENSHOT_DIR=$out "$build/tests/test_screens" --gtest_filter="$filter"
count=$(find "$out" -name '*.png' | wc -l)
if [ "$count" -ne "$expected" ]; then
  echo "not ok - expected $expected pictures in $out, found $count"
  exit 1
fi
echo "ok - $count pictures in $out"
