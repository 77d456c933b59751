#include "app_entry.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"
#include "screens/app/app_startup.h"

#include <memory>
#include <QCoreApplication>
#include <QStringList>

namespace wendaro {

namespace {

const Logger kLog("Init");

QCoro::Task<void> startApplication(
    QStringList arguments, ShellHost host, std::unique_ptr<AppSession>& session)
{
    try {
        session = co_await startup(std::move(arguments), host);
        if (!session) {
            QCoreApplication::exit(0);
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Start-up failed"), QString::fromUtf8(error.what()));
        QCoreApplication::exit(1);
    }
}

} // namespace

int runApplication(int argc, char** argv, ShellHost host)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    std::unique_ptr<AppSession> session;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { startApplication(arguments, host, session); },
        Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    session.reset();
    // A file write still running (one the event loop no longer waits for) ends before the
    // process does.
    waitForFileWork();
    return code;
}

} // namespace wendaro
