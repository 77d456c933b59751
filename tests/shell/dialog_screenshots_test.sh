#!/usr/bin/env bash
# The common dialogs and sheets, the folder dialog (also with a subfolder picked, refusing a
# typed path, refusing a folder that cannot be read, and with the keys in its list), the save
# dialog (also refusing a typed path, and with the keys in its list), the save-to-folder dialog
# and the toolkit's dialog for files to upload, drawn on a virtual X display, light and dark,
# in English and in Arabic (right to left), and light in Finnish, German, Greek and Russian,
# and the rename field's selection over the darkened page; the pictures stay in the build
# folder under screenshots/dialogs.
exec bash "$(dirname "$0")/run_screenshots.sh" dialogs 'DialogScreenshots.*' 116
