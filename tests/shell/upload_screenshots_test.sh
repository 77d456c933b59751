#!/usr/bin/env bash
# The upload page in the middle of a transfer drawn on a virtual X display, light and dark,
# as list and grid, its retry button for failed files in three languages, and its progress card
# while files go and after, at the default and the smallest window size, its finished files in
# both views, themes and directions, and its "Cancel upload?" while files go and once they have
# arrived; the transfer, the card and the finished files also light in Finnish, German, Greek and
# Russian, the question in every look; the pictures stay under screenshots/uploads.
exec bash "$(dirname "$0")/run_screenshots.sh" uploads 'UploadScreenshots.*' 82
