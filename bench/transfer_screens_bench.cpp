// What the application costs to draw while a transfer of about 5 MB/s moves: the process's
// CPU time (every thread, the software rasteriser's too) and the frames its window draws per
// second, on the sending side and on the host, each in a test host of its own on a virtual X
// display (bench/transfer_screens_bench.sh). The sender shows the upload page while it
// uploads a file and then the browser while it downloads one; the host shows the Recent tab
// with the incoming upload's card. The two sides tell each other the phase through a file in
// the bench's folder.

#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/server/server_notifier.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_opener.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/support/idle_screens.h"
#include "screens/uploads/upload_page_opener.h"
#include "screens/uploads/upload_page_state.h"
#include "support/await_task.h"
#include "transfers/downloads/download_manager.h"
#include "transfers/uploads/local_path_upload_file.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

constexpr int kPort = 41310;
// What a side waits after a transfer starts before it is measured.
constexpr int kSettleMs = 1000;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString benchFolder()
{
    return qEnvironmentVariable("WENDARO_BENCH_FOLDER");
}

QString phaseFile()
{
    return benchFolder() + QStringLiteral("/phase");
}

QString readPhase()
{
    QFile file(phaseFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void writePhase(const QString& phase)
{
    QFile file(phaseFile() + QStringLiteral(".new"));
    if (file.open(QIODevice::WriteOnly))
        file.write(phase.toUtf8());
    file.close();
    QFile::remove(phaseFile());
    QFile::rename(phaseFile() + QStringLiteral(".new"), phaseFile());
}

// Each side's identity is made by its own process: each tells its fingerprint through the
// bench's folder and waits for the other's.
QString exchangeFingerprints(const QString& mine, const QString& self, const QString& other)
{
    QFile out(benchFolder() + QLatin1Char('/') + self + QStringLiteral(".fingerprint"));
    if (out.open(QIODevice::WriteOnly))
        out.write(mine.toLatin1());
    out.close();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60'000) {
        QFile in(benchFolder() + QLatin1Char('/') + other + QStringLiteral(".fingerprint"));
        if (in.open(QIODevice::ReadOnly)) {
            const QString fingerprint = QString::fromLatin1(in.readAll()).trimmed();
            if (fingerprint.size() == 40)
                return fingerprint;
        }
        QTest::qWait(100);
    }
    return {};
}

struct Cost {
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

// Measures the window while `going` holds, for at most `limitMs`.
Cost measureWhile(QQuickWindow& window, const std::function<bool()>& going, int limitMs)
{
    int frames = 0;
    QObject counter;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &counter, [&] { ++frames; });
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    while (going() && clock.elapsed() < limitMs)
        QTest::qWait(50);
    const double seconds = std::max<double>(0.001, double(clock.elapsed()) / 1000.0);
    return { 100 * (processCpuSeconds() - cpuBefore) / seconds, double(frames) / seconds };
}

void print(const char* side, const char* what, const Cost& cost)
{
    std::printf(
        "%-7s %-40s %6.1f %% of a core, %5.1f frames/s\n", side, what, cost.cpuPercent, cost.framesPerSecond);
    std::fflush(stdout);
}

FavoriteDevice favorite(const QString& id, const QString& fingerprint, const QString& ip,
    const QString& pairId, const QString& alias)
{
    FavoriteDevice device;
    device.id = id;
    device.fingerprint = fingerprint;
    device.ip = ip;
    device.port = kPort;
    device.alias = alias;
    device.deviceType = DeviceType::linux;
    device.pairId = pairId;
    return device;
}

void save(ShownApplication& app, const FavoriteDevice& device)
{
    const FavoriteDeviceAction action = SaveFavoriteDeviceAction { device };
    runVoidTask(app.container.read(favoriteDevicesProvider).dispatch(action));
}

bool writeBytes(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1 << 20, 'w');
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block);
    return true;
}

qint64 fileSize()
{
    const int mib = qEnvironmentVariableIntValue("WENDARO_BENCH_MIB");
    return qint64(mib > 0 ? mib : 40) << 20;
}

// The host: serves a shared folder to the sender and shows the Recent tab, measuring each
// phase the sender names until it says "end".
TEST(TransferScreensBench, Host)
{
    if (qEnvironmentVariable("WENDARO_BENCH_SIDE") != QLatin1String("host"))
        GTEST_SKIP() << "run by bench/transfer_screens_bench.sh";
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    ShownApplication app(true, hostSideIdentity());
    const QString shared = benchFolder() + QStringLiteral("/host-shared");
    QDir().mkpath(shared);
    ASSERT_TRUE(writeBytes(shared + QStringLiteral("/download.bin"), fileSize()));
    runVoidTask(addSharedFolderPath(app.container.read(settingsProvider), shared));
    const QString sender = exchangeFingerprints(
        hostSideIdentity().certificateHash, QStringLiteral("host"), QStringLiteral("sender"));
    ASSERT_FALSE(sender.isEmpty()) << "the sender did not start";
    save(app,
        favorite(QStringLiteral("host-side"), sender, QStringLiteral("192.0.2.1"),
            QStringLiteral("sender-side"), QStringLiteral("Sender")));
    ASSERT_TRUE(runTask(app.container.read(serverProvider).startServerWith(QStringLiteral("Host"), kPort)));
    app.shell->setHomeTab(int(HomeTab::recent));
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
    writePhase(QStringLiteral("serving"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600'000) {
        const QString phase = readPhase();
        if (phase == QLatin1String("end"))
            break;
        // Between two phases the file is briefly absent.
        if (phase.isEmpty() || phase == QLatin1String("serving")) {
            QTest::qWait(50);
            continue;
        }
        const Cost cost = measureWhile(
            app.harness.window(), [&] { return readPhase() == phase; }, 600'000);
        print("host", qPrintable(phase), cost);
    }
    runVoidTask(app.container.read(serverProvider).stopServer());
}

// The sender: uploads a file through the upload page, then downloads one in the browser.
TEST(TransferScreensBench, Sender)
{
    if (qEnvironmentVariable("WENDARO_BENCH_SIDE") != QLatin1String("sender"))
        GTEST_SKIP() << "run by bench/transfer_screens_bench.sh";
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    // The host ends with the sender, however it ends.
    const auto ended = qScopeGuard([] { writePhase(QStringLiteral("end")); });
    ShownApplication app(true, clientSideIdentity());
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
    const QString hostFingerprint = exchangeFingerprints(
        clientSideIdentity().certificateHash, QStringLiteral("sender"), QStringLiteral("host"));
    ASSERT_FALSE(hostFingerprint.isEmpty()) << "the host did not start";
    const FavoriteDevice host = favorite(QStringLiteral("sender-side"), hostFingerprint,
        QStringLiteral("192.0.2.2"), QStringLiteral("host-side"), QStringLiteral("Host"));
    save(app, host);
    Device peer { host.ip, host.port, host.fingerprint, host.alias, std::nullopt, DeviceType::linux };
    std::optional<BrowseSession> session;
    QElapsedTimer waited;
    waited.start();
    while (!session && waited.elapsed() < 60'000) {
        if (readPhase() == QLatin1String("serving")) {
            try {
                session = runTask(connectPairedDevice(app.container, peer), std::chrono::seconds(20));
            } catch (const std::exception& failure) {
                std::printf("connecting: %s\n", failure.what());
            }
        }
        if (!session)
            QTest::qWait(200);
    }
    ASSERT_TRUE(session) << "the host did not answer";
    ASSERT_FALSE(session->roots.isEmpty());
    const FileRootDto root = session->roots.first();
    const int limitMs = 120'000;

    // The upload page sending one file.
    const QString local = benchFolder() + QStringLiteral("/upload.bin");
    ASSERT_TRUE(writeBytes(local, fileSize()));
    const std::shared_ptr<LocalPathUploadFile> file = runTask(makeLocalPathUploadFile(local));
    UploadQueueTarget target { session->source, root, QString(), session->deletesUseTrash, {} };
    auto uploadDone = std::make_shared<bool>(false);
    [](QCoro::Task<QList<FileEntryDto>> opening, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await opening;
        *done = true;
    }(openUploadPage(app.container, app.harness.navigator(), app.harness.snackBar(), target, { file }),
                                                                                 uploadDone);
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("uploadPage")));
    auto* upload = qobject_cast<UploadPageState*>(app.harness.navigator().top()->state());
    ASSERT_TRUE(upload);
    ASSERT_TRUE(spinUntil([&] { return upload->anyActive(); }, std::chrono::seconds(10)));
    // Once the progress card has grown in: its entrance is not the transfer's cost.
    QTest::qWait(kSettleMs);
    writePhase(QStringLiteral("upload"));
    print("sender", "upload page while uploading",
        measureWhile(
            app.harness.window(), [&] { return upload->anyActive(); }, limitMs));
    writePhase(QStringLiteral("serving"));
    app.harness.navigator().dismissAll();
    spinUntil([&] { return *uploadDone; }, std::chrono::seconds(10));

    // The browser downloading one file, as a list.
    FileBrowserPageState* browser = nullptr;
    [](QCoro::Task<void> opening) -> QCoro::Task<void> {
        co_await opening;
    }(openFileBrowserPage(app.container, app.harness.navigator(), app.harness.snackBar(), *session, root.id,
                                      QString(), [&](FileBrowserPageState& page) { browser = &page; }));
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("entryRow_download.bin")));
    ASSERT_TRUE(browser);
    std::optional<FileEntryDto> entry;
    for (const FileEntryDto& candidate : browser->entryModel()->entries())
        if (candidate.name == QLatin1String("download.bin"))
            entry = candidate;
    ASSERT_TRUE(entry);
    browser->downloads().enqueueDownload(root, *entry);
    const auto downloading = [&] {
        const auto task = browser->downloads().findDownloadTask(*entry);
        return task && task->isActive();
    };
    QTest::qWait(kSettleMs);
    writePhase(QStringLiteral("download"));
    print(
        "sender", "browser rows while downloading", measureWhile(app.harness.window(), downloading, limitMs));
    app.harness.navigator().dismissAll();
}

} // namespace
} // namespace wendaro
