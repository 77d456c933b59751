#!/usr/bin/env bash
# What a start that cannot have its profile shows (held by a silent program, or a lock that
# cannot be made) drawn on a virtual X display, light and dark, in English and in Arabic; the
# pictures stay under screenshots/startup.
exec bash "$(dirname "$0")/run_screenshots.sh" startup 'ProfileUnavailableScreenshots.*' 8
