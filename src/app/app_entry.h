#pragma once

#include "screens/app/shell_host.h"

#include <memory>

namespace wendaro {

class AppSession;

// The application library's entry point, called by the native shell once its application
// object, QML engine and hidden main window exist. Runs the start-up and then the event
// loop, then ends the application (endApplication); answers the process exit code.
int runApplication(int argc, char** argv, ShellHost host);

// What the process does once its event loop has ended: lets the session go, then waits for
// the file work still running (a write the loop no longer waits for), within what is left of
// the quit's bound; a disk that does not answer does not keep the process.
void endApplication(std::unique_ptr<AppSession> session);

} // namespace wendaro
