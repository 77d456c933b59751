#pragma once

#include "screens/app/app_session.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QStringList>

namespace wendaro {

struct StartupOptions {
    // The preferences file; empty: the default place.
    QString preferencesPath;
};

// The start-up sequence: log level, preferences with their first-run values, language,
// plural rules, the hand-over to a running instance (answers null: this process ends with
// exit code 0), the tray and the window, the cleanup of abandoned downloads, the provider
// container, the screen services, the wiring of the areas (app_wiring.cpp) and the
// application view. A failure ends the start-up without a window.
QCoro::Task<std::unique_ptr<AppSession>> startup(
    QStringList arguments, ShellHost host, StartupOptions options = {});

} // namespace wendaro
