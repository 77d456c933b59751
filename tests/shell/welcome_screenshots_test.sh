#!/usr/bin/env bash
# The welcome slides, the welcome that could not store its end (its error shown), the welcome
# language menu and the shared folders page (without and with folders) drawn on a virtual X
# display, light and dark, in English and in Arabic, and light in Finnish, German, Greek and
# Russian; the pictures stay under screenshots/welcome.
exec bash "$(dirname "$0")/run_screenshots.sh" welcome 'WelcomeScreenshots.*' 56
