#!/usr/bin/env bash
# The home shell and the About page drawn on a virtual X display, compact and wide, light and
# dark, in English and in Arabic (right to left), and light in Finnish, German, Greek and
# Russian; the pictures stay under screenshots/home.
exec bash "$(dirname "$0")/run_screenshots.sh" home 'HomeScreenshots.*' 32
