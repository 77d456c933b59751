#pragma once

#include "screens/app/shell_host.h"

namespace wendaro {

// The application library's entry point, called by the native shell once its application
// object, QML engine and hidden main window exist. Runs the start-up and then the event
// loop; answers the process exit code.
int runApplication(int argc, char** argv, ShellHost host);

} // namespace wendaro
