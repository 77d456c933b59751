#!/usr/bin/env bash
# The upload page in the middle of a transfer drawn on a virtual X display, light and dark,
# as list and grid; the pictures stay under screenshots/uploads.
exec bash "$(dirname "$0")/run_screenshots.sh" uploads 'UploadScreenshots.*' 4
