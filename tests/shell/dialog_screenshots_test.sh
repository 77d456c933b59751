#!/usr/bin/env bash
# The common dialogs and sheets, the folder dialog (also with a subfolder picked, and refusing a
# typed path), the save and save-to-folder dialogs and the toolkit's dialog for files to upload,
# drawn on a virtual X display, light and dark, in English and in Arabic (right to left), the
# common ones also light in Finnish, German, Greek and Russian, and the rename field's selection
# over the darkened page; the pictures stay in the build folder under screenshots/dialogs.
exec bash "$(dirname "$0")/run_screenshots.sh" dialogs 'DialogScreenshots.*' 60
