#!/usr/bin/env bash
# Fresh machine to running program: installs what is missing, builds, starts Wendaro.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "setup-and-run: no display found; starting under a virtual X server (xvfb-run)"
  exec xvfb-run -a bash scripts/run.sh "$@"
fi
exec bash scripts/run.sh "$@"
