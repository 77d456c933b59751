#!/usr/bin/env bash
# The Browse tab drawn on a virtual X display, compact and wide, light and dark, in English
# and in Arabic (right to left), and light in Finnish, German, Greek and Russian, the longest
# languages; the pictures stay under screenshots/browse.
exec bash "$(dirname "$0")/run_screenshots.sh" browse 'BrowseScreenshots.*' 16
