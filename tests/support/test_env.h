#pragma once

#include <chrono>
#include <functional>
#include <QString>
#include <QTemporaryDir>

namespace wendaro::testing {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR at a fresh temporary folder so
// that no test reads or writes the user's own files. Called once before the application
// object exists.
void isolateEnvironment();

// The folder isolateEnvironment() made; each test may create sub-folders in it.
QString testRoot();

// A path inside the source tree the tests were built from, given relative to its top.
QString sourcePath(const QString& relative);

// Runs the event loop until the condition holds or the time is up; answers the condition.
bool spinUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace wendaro::testing
