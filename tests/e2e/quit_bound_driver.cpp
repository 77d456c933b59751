// The program's start-up in a process of its own, quit with every write held: once the home
// has started, every file-work thread is taken (so no write reaches the disk, as with a disk
// that does not answer), a settings change starts a write, and the quit is asked for; the
// process then ends as the program does (endApplication). The moments are written, in
// milliseconds since the epoch, to files in $WENDARO_DRIVER_DIR for
// tests/shell/quit_bound_test.sh:
//   asked  when the quit was asked for
//   loop   when the event loop ended
//   ended  when the process was about to return from main
#include "app_entry.h"
#include "app_entry/app_startup.h"
#include "core/async/file_work.h"
#include "core/async/file_workers_start.h"
#include "core/settings/settings_notifier.h"
#include "program_driver.h"
#include "screens/app/app_root_model.h"

#include <memory>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSemaphore>
#include <QThreadPool>

namespace wendaro {
namespace {

void writeMoment(const char* name)
{
    driver::writeDriverFile(name, QString::number(QDateTime::currentMSecsSinceEpoch()));
}

// Takes every file-work thread for good: what is queued after it never runs.
void holdEveryFileWorkThread()
{
    QThreadPool& pool = fileWorkPool();
    const int threads = pool.maxThreadCount();
    const auto arrived = std::make_shared<QSemaphore>();
    const auto never = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i) {
        pool.start([arrived, never] {
            arrived->release();
            never->acquire();
        });
    }
    arrived->acquire(threads);
}

QCoro::Task<void> changeASetting(ProviderContainer& container)
{
    auto changing = container.read(settingsProvider).setGridView(true);
    co_await changing;
}

QCoro::Task<void> drive(ShellHost host, std::unique_ptr<AppSession>& session)
{
    auto starting = startup({ QStringLiteral("-v") }, host);
    session = co_await starting;
    if (!session) {
        QCoreApplication::exit(2);
        co_return;
    }
    AppSession* running = session.get();
    auto started
        = driver::waitUntil([running] { return running->root()->homeStarted(); }, std::chrono::seconds(60));
    if (!co_await started) {
        QCoreApplication::exit(3);
        co_return;
    }
    holdEveryFileWorkThread();
    changeASetting(running->container());
    writeMoment("asked");
    running->quitApplication();
}

} // namespace
} // namespace wendaro

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    wendaro::driver::setUpAsTheProgram(application);

    QQmlEngine engine;
    QQuickWindow window;
    const wendaro::ShellHost host { [&engine] { return &engine; }, [&window] { return &window; } };
    wendaro::startFileWorkers();
    std::unique_ptr<wendaro::AppSession> session;
    QMetaObject::invokeMethod(
        &application, [&] { wendaro::drive(host, session); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    wendaro::writeMoment("loop");
    wendaro::endApplication(std::move(session));
    wendaro::writeMoment("ended");
    return code;
}
