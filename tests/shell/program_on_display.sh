# Sourced by the shell tests that start the program on the virtual display, right after
# on_virtual_display.sh: `build` and `program`, the scratch folder and the processes started
# (started_processes.sh), the test steps (test_steps.sh), and `use_home`.
unset QT_QPA_PLATFORM
build=${WENDARO_BUILD_DIR:-$here/../../build}
program=$build/Wendaro
. "$here/started_processes.sh"
. "$here/test_steps.sh"

# use_home NAME: a home of its own below $work, with its configuration, data and temporary
# folders (the temporary one made), as a person of that name has; sets $preferences.
use_home() {
  export HOME=$work/$1 XDG_CONFIG_HOME=$work/$1/config XDG_DATA_HOME=$work/$1/data TMPDIR=$work/$1/tmp
  mkdir -p "$TMPDIR"
  preferences=$XDG_CONFIG_HOME/Wendaro/preferences.json
}
