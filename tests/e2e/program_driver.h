#pragma once

// What the drivers of the program's own start-up share (tests/e2e/*_driver.cpp): the
// application object as the program sets it up, the files they tell the shell scripts what
// happened through (in $WENDARO_DRIVER_DIR), and a wait on the event loop.
#include <chrono>
#include <functional>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QString>
#include <QTimer>

namespace wendaro::driver {

// Names, style and quit as src/shell/main.cpp gives them.
inline void setUpAsTheProgram(QGuiApplication& application)
{
    application.setApplicationName(QStringLiteral("Wendaro"));
    application.setOrganizationName(QStringLiteral("Wendaro"));
    application.setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

inline QString driverFile(const char* name)
{
    return qEnvironmentVariable("WENDARO_DRIVER_DIR") + QLatin1Char('/') + QLatin1String(name);
}

inline void writeDriverFile(const char* name, const QString& text)
{
    QFile file(driverFile(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8() + '\n');
    }
}

// True once `done` holds, false when `limit` passed first; the event loop runs meanwhile.
inline QCoro::Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            co_return false;
        }
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(std::chrono::milliseconds(50));
        co_await pause;
    }
    co_return true;
}

} // namespace wendaro::driver
