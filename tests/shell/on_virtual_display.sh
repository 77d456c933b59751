# Sourced first by the shell tests that draw on a virtual X display, with the script's own
# arguments: `. "$here/on_virtual_display.sh" "$@"`. The script runs again in a private network
# namespace, then again on an X display of its own; it is skipped when one of `needed_tools`
# (Xvfb unless set) is missing, naming `tools_hint` (the packages) when set.
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  exec bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/in-private-network.sh" bash "$0" "$@"
fi
for tool in ${needed_tools:-Xvfb}; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed${tools_hint:+ ($tools_hint)}"
    exit 0
  fi
done
if [ -z "${DISPLAY:-}" ] || [ "${WENDARO_ON_XVFB:-}" != 1 ]; then
  exec env WENDARO_ON_XVFB=1 bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/on-x-display.sh" bash "$0" "$@"
fi
