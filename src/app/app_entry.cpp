#include "app_entry.h"

#include "app_entry/app_startup.h"
#include "core/async/file_work.h"
#include "core/async/file_workers_start.h"
#include "core/lifecycle/termination_signal_watcher.h"
#include "core/logging/logger.h"
#include "core/startup/open_file_limit.h"
#include "core/window/quit_sequence.h"
#include "screens/app/profile_unavailable_view.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

namespace wendaro {

namespace {

const Logger kLog("Init");

// The scene graph packs small images into one texture sized after the window (1024 px
// square for the default window: 4 MiB, resident whole with software OpenGL). Only the
// logo and a few icons go there, so a quarter of it holds them all; a larger image gets a
// texture of its own, as it would anyway.
constexpr char kImageAtlasSide[] = "512";

void capImageAtlas()
{
    for (const char* name : { "QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT" }) {
        if (!qEnvironmentVariableIsSet(name)) {
            qputenv(name, QByteArray(kImageAtlasSide));
        }
    }
}

QCoro::Task<void> startApplication(
    QStringList arguments, ShellHost host, std::unique_ptr<AppSession>& session)
{
    std::optional<ProfileLockError> profileUnavailable;
    try {
        session = co_await startup(std::move(arguments), host);
        if (!session) {
            QCoreApplication::exit(0);
        }
        co_return;
    } catch (const ProfileLockError& error) {
        kLog.warning(QStringLiteral("Start-up failed"), QString::fromUtf8(error.what()));
        profileUnavailable = error;
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Start-up failed"), QString::fromUtf8(error.what()));
        QCoreApplication::exit(1);
        co_return;
    }
    // Otherwise the person would see nothing at all: no window, no tray, no running program.
    try {
        auto telling = showProfileUnavailable(host, *profileUnavailable);
        co_await telling;
    } catch (const std::exception& error) {
        kLog.warning(
            QStringLiteral("The start-up failure could not be shown"), QString::fromUtf8(error.what()));
    }
    QCoreApplication::exit(1);
}

} // namespace

int runApplication(int argc, char** argv, ShellHost host)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    // Read when the first frame is rendered, which is later than this.
    capImageAtlas();
    // Before anything holds descriptors or peers can take them: the server sizes its
    // connection caps from the limit, and no worker thread is started later, when peers may
    // hold every descriptor.
    raiseOpenFileLimit();
    startFileWorkers();
    std::unique_ptr<AppSession> session;
    // Watched from the first moment, so that a logout or a kill during a slow start (an
    // identity being made, a show request waiting) ends it as cleanly as it ends the session.
    TerminationSignalWatcher terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested,
        QCoreApplication::instance(), [&session] {
            if (session) {
                session->quitApplication();
            } else {
                // Nothing has been announced yet; what the start wrote is awaited at the end.
                QCoreApplication::exit(0);
            }
        });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { startApplication(arguments, host, session); },
        Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    terminationSignals.ignoreFromNowOn();
    endApplication(std::move(session));
    return code;
}

void endApplication(std::unique_ptr<AppSession> session)
{
    const QDeadlineTimer deadline
        = session ? session->quitSequence().endBy() : QDeadlineTimer(QuitSequence::kQuitLimit);
    session.reset();
    if (!waitForFileWork(deadline)) {
        kLog.warning(QStringLiteral("File work still running at the end of the quit was given up"));
    }
}

} // namespace wendaro
