#!/usr/bin/env bash
# The Recent tab drawn on a virtual X display, empty and with history, compact and wide, light
# and dark, in English and in Arabic (right to left), and light in Finnish, German, Greek and
# Russian; the pictures stay under screenshots/recent.
exec bash "$(dirname "$0")/run_screenshots.sh" recent 'RecentScreenshots.*' 32
