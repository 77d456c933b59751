// The program's start-up in a process of its own, driven from inside: with "seed" it stores
// a paired device (the fingerprint in $WENDARO_DRIVER_PEER, pairId "pair-reset"), a history
// record and a shared folder ($WENDARO_DRIVER_DIR itself), finishes the welcome and quits;
// with "reset" it opens the network log page, presses "Reset", confirms, waits, makes one
// more change and quits; with "report" it only tells what the start found and quits. Each
// step is written to files in $WENDARO_DRIVER_DIR for tests/shell/network_log_reset_test.sh:
//   started  "welcome=<0|1> devices=<n> history=<n> roots=<n> port=<n>"
//   asked    the confirm dialog's title, once it was shown; the page opens once the script
//            has written the file "go" (at most 30 s), after asking the server first
//   reset    "devices=<n> page=<0|1>" once the reset has run: the paired devices the running
//            application still holds, and whether the page is still shown; the driver then
//            waits for the file "probed" (at most 30 s), so the script can ask the server
//   later    "applied" or "refused": whether a settings change after the reset completed and
//            reached the running application's settings, written just before it quits
//   told     the message the snack bar showed after that change
#include "app_entry/app_startup.h"
#include "core/async/file_work.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/settings/settings_notifier.h"
#include "hosting/server/server_notifier.h"
#include "program_driver.h"
#include "screens/app/app_root_model.h"
#include "screens/common/confirm_dialog.h"
#include "screens/netlog/network_log_page_opener.h"
#include "screens/netlog/network_log_page_state.h"
#include "transfers/history/recent_files_notifier.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace wendaro {
namespace {

using driver::driverFile;
using driver::waitUntil;
using driver::writeDriverFile;

QCoro::Task<void> drive(const QString& mode, ShellHost host, std::unique_ptr<AppSession>& session)
{
    auto starting = startup({ QStringLiteral("-v") }, host);
    session = co_await starting;
    if (!session) {
        QCoreApplication::exit(2);
        co_return;
    }
    AppSession* running = session.get();
    auto started = waitUntil([running] { return running->root()->homeStarted(); }, std::chrono::seconds(60));
    if (!co_await started) {
        QCoreApplication::exit(3);
        co_return;
    }
    ProviderContainer& container = running->container();
    const auto& server = container.read(serverProvider).state();
    writeDriverFile("started",
        QStringLiteral("welcome=%1 devices=%2 history=%3 roots=%4 port=%5")
            .arg(running->root()->showWelcome() ? 1 : 0)
            .arg(container.read(favoriteDevicesProvider).state().size())
            .arg(container.read(recentFilesProvider).state().size())
            .arg(container.read(settingsProvider).state().sharedRoots.size())
            .arg(server ? server->port : 0));
    if (mode == QLatin1String("seed")) {
        FavoriteDevice device;
        device.id = QStringLiteral("pair-reset");
        device.fingerprint = qEnvironmentVariable("WENDARO_DRIVER_PEER");
        device.ip = QStringLiteral("127.0.0.1");
        device.port = 41289;
        device.alias = QStringLiteral("curl peer");
        device.deviceType = DeviceType::linux;
        device.pairId = QStringLiteral("pair-reset");
        auto pairing = container.read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { device });
        co_await pairing;
        RecentFileEntry entry;
        entry.id = QStringLiteral("entry-reset");
        entry.fileName = QStringLiteral("a.txt");
        entry.relativePath = QStringLiteral("a.txt");
        entry.timestamp = QDateTime::currentDateTimeUtc();
        auto recording = container.read(recentFilesProvider).addRecentEntry(entry);
        co_await recording;
        SharedRoot root;
        root.id = QStringLiteral("root-reset");
        root.displayName = QStringLiteral("shared");
        root.localPath = qEnvironmentVariable("WENDARO_DRIVER_DIR");
        root.createdAt = QDateTime::currentDateTimeUtc();
        auto sharing = container.read(settingsProvider).setSharedRoots({ root });
        co_await sharing;
        auto welcomed = container.read(persistenceProvider).setWelcomeCompleted();
        co_await welcomed;
    }
    if (mode != QLatin1String("reset")) {
        running->quitApplication();
        co_return;
    }

    const QPointer<AppSession> alive(running);
    auto go = waitUntil([] { return QFile::exists(driverFile("go")); }, std::chrono::seconds(30));
    co_await go;
    if (!alive) {
        co_return;
    }
    AppNavigator& navigator = *running->navigator();
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [](AppRoute* route) {
        if (auto* dialog = qobject_cast<ConfirmDialogState*>(route->state())) {
            writeDriverFile("asked", dialog->title());
            QTimer::singleShot(200, route, [dialog] { dialog->answer(true); });
        }
    });
    openNetworkLogPage(container, navigator, *running->snackBar());
    QPointer<NetworkLogPageState> page = qobject_cast<NetworkLogPageState*>(navigator.top()->state());
    page->setCurrentTab(NetworkLogPageState::infoTab);
    QTimer::singleShot(200, page, [page] { page->confirmResetSettings(); });
    PersistenceService& persistence = container.read(persistenceProvider);
    auto resetDone = waitUntil(
        [&persistence, page] {
            return persistence.store().isClearedForGood() && (!page || !page->resetting());
        },
        std::chrono::seconds(60));
    if (!co_await resetDone || !alive) {
        QCoreApplication::exit(4);
        co_return;
    }
    writeDriverFile("reset",
        QStringLiteral("devices=%1 page=%2")
            .arg(container.read(favoriteDevicesProvider).state().size())
            .arg(page && navigator.top() && navigator.top()->state() == page.data() ? 1 : 0));
    auto probed = waitUntil([] { return QFile::exists(driverFile("probed")); }, std::chrono::seconds(30));
    co_await probed;
    if (!alive) {
        co_return;
    }
    bool applied = true;
    try {
        auto changing = container.read(settingsProvider).setGridView(true);
        co_await changing;
    } catch (const std::exception&) {
        applied = false;
    }
    applied = applied && container.read(settingsProvider).state().gridView;
    writeDriverFile("later", applied ? QStringLiteral("applied") : QStringLiteral("refused"));
    writeDriverFile("told", running->snackBar()->message());
    if (alive) {
        alive->quitApplication();
    }
}

} // namespace
} // namespace wendaro

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    wendaro::driver::setUpAsTheProgram(application);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QQmlEngine engine;
    QQuickWindow window;
    const wendaro::ShellHost host { [&engine] { return &engine; }, [&window] { return &window; } };
    std::unique_ptr<wendaro::AppSession> session;
    QMetaObject::invokeMethod(
        &application, [&] { wendaro::drive(mode, host, session); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    session.reset();
    wendaro::waitForFileWork();
    return code;
}
