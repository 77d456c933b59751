#!/usr/bin/env bash
# The Devices tab (also with a row under the pointer and a row dragged) and the device dialogs
# drawn on a virtual X display, light and dark, in English and in Arabic (right to left), and
# light in Finnish, German, Greek and Russian; the pictures stay under screenshots/devices.
exec bash "$(dirname "$0")/run_screenshots.sh" devices 'DevicesScreenshots.*' 56
