/*
 * Gives a test process private folders and a way to wait for asynchronous results. The set-up
 * makes one temporary folder, held in a global pointer that an exit handler frees, and points
 * environment variables into it. Waiting pumps the event loop against a deadline stretched by the
 * build's time scale.
 */
#include "support/test_env.h"

#include "support/time_scale.h"

#include <cstdlib>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>

namespace wendaro::testing {

namespace {
QTemporaryDir* g_root = nullptr;

void removeRoot()
{
    delete g_root;
    g_root = nullptr;
}
} // namespace

void isolateEnvironment()
{
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/wendaro-test-XXXXXX"));
    // Each test binary gets its own folder; without this every run left one behind in /tmp.
    std::atexit(removeRoot);
    const QString root = g_root->path();
    for (const char* sub : { "home", "config", "data", "tmp" }) {
        QDir(root).mkpath(QString::fromLatin1(sub));
    }
    setenv("HOME", qPrintable(root + QStringLiteral("/home")), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(root + QStringLiteral("/config")), 1);
    setenv("XDG_DATA_HOME", qPrintable(root + QStringLiteral("/data")), 1);
    setenv("TMPDIR", qPrintable(root + QStringLiteral("/tmp")), 1);
    setenv("AVAHI_COMPAT_NOWARN", "1", 1);
    // A platform set by the caller stays in force. The choice must be made before the
    // QGuiApplication is built, which reads it.
    if (!getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(WENDARO_SOURCE_DIR "/") + relative;
}

QString testRoot()
{
    // Before isolateEnvironment() has run, the system's temporary folder stands in.
    return g_root ? g_root->path() : QDir::tempPath();
}

int timeScale()
{
    return WENDARO_TEST_TIME_SCALE;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    return bound * timeScale();
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(scaled(timeout));
    while (!condition()) {
        if (deadline.hasExpired()) {
            // The condition may have come true since the loop tested it, so it gets one last look.
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside a running exec(), processEvents() leaves deferred deletes waiting, so they are
        // sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace wendaro::testing
