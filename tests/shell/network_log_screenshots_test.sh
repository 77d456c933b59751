#!/usr/bin/env bash
# The network log page's two tabs, the info tab at its end, and the notice of the first change
# after a reset, drawn on a virtual X display, light and dark, in English and in Arabic (right
# to left), and light in Finnish, German, Greek and Russian, at the default and the smallest
# window size; the pictures stay in the build folder under screenshots/netlog.
exec bash "$(dirname "$0")/run_screenshots.sh" netlog 'NetworkLogScreenshots.*' 64
