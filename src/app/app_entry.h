#pragma once

namespace wendaro {

// The application library's entry point, called by the native shell once its
// application object exists. Answers the process exit code.
int runApplication(int argc, char** argv);

}  // namespace wendaro
