#!/usr/bin/env bash
# The common dialogs and sheets, and the toolkit's file, folder, save and save-to-folder dialogs,
# drawn on a virtual X display, light and dark, in English and in Arabic (right to left), the
# common ones also light in Finnish, German, Greek and Russian, and the rename field's selection
# over the darkened page; the pictures stay in the build folder under screenshots/dialogs.
exec bash "$(dirname "$0")/run_screenshots.sh" dialogs 'DialogScreenshots.*' 52
