#!/usr/bin/env bash
# The settings page (wide and compact, and pushed as a page with its title bar) with its shared
# folders, and its port (also with a help text pointed at), accent colour (also opened on a
# stored colour) and language dialogs drawn on a virtual X display, light and dark, in English
# and in Arabic (right to left), and light in Finnish, German, Greek and Russian; the pictures
# stay under screenshots/settings.
exec bash "$(dirname "$0")/run_screenshots.sh" settings 'SettingsScreenshots.*' 64
