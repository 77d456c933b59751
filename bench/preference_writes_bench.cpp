// The event loop's worst delay while 100 preference writes go to a store holding a full
// history: through the store (written on the file-work pool) and, as the reference, with
// the same file writes made on the event loop itself. One line per figure.
#include "core/persistence/preferences_file.h"
#include "core/persistence/preferences_store.h"
#include "event_loop_latency.h"

#include <cstdio>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

namespace wendaro::bench {
namespace {

constexpr int kWrites = 100;
constexpr int kHistoryEntries = 200;
constexpr double kTargetMs = 50;

QStringList fullHistory()
{
    QStringList texts;
    for (int index = 0; index < kHistoryEntries; ++index) {
        texts.append(QStringLiteral(
            R"({"version":1,"entry":{"id":"%1","action":"download","direction":"outgoing",)"
            R"("timestamp":"2025-03-01T09:30:00.000Z","count":1,"peerAlias":"Office","peerDeviceType":"mac",)"
            R"("rootId":"r1","rootDisplayName":"Photos","relativePath":"holiday/%1.jpg","fileName":"%1.jpg",)"
            R"("isFolder":false,"peerFingerprint":"ab12cd34ef56","mimeType":"image/jpeg","sizeBytes":4200000,)"
            R"("localPath":"/home/a/Downloads/%1.jpg","oldRelativePath":null}})")
                         .arg(index, 8, 10, QLatin1Char('0')));
    }
    return texts;
}

// A toggle flipped one write after another (each awaited, as a user would), then a burst of
// writes awaited together.
QCoro::Task<void> writeThroughTheStore(PreferencesStore store)
{
    for (int index = 0; index < kWrites / 2; ++index) {
        co_await store.writeBool(QStringLiteral("grid_view"), index % 2 == 0);
    }
    for (int index = 0; index < kWrites / 2; ++index) {
        store.writeInt(QStringLiteral("history_depth"), 200 + index);
    }
    co_await store.finishWrites();
}

QCoro::Task<void> writeOnTheEventLoop(PreferencesStore store)
{
    PreferencesContent content;
    content.values.insert(QStringLiteral("history"), store.readStringList(QStringLiteral("history")).value());
    for (int index = 0; index < kWrites; ++index) {
        content.values.insert(QStringLiteral("grid_view"), index % 2 == 0);
        savePreferencesFile(store.filePath(), content);
        // A turn of the loop between writes, as between a user's clicks.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

template <class Run> double measure(const QString& folder, Run run)
{
    PreferencesStore store = PreferencesStore::open(folder + QStringLiteral("/preferences.json"));
    QCoro::waitFor(store.writeStringList(QStringLiteral("history"), fullHistory()));
    EventLoopLatencyProbe probe;
    probe.start();
    QCoro::waitFor(run(store));
    probe.stop();
    return probe.worstDelayMs();
}

} // namespace
} // namespace wendaro::bench

int main(int argc, char** argv)
{
    using namespace wendaro::bench;
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const double pool
        = measure(folder.path() + QStringLiteral("/pool"), wendaro::bench::writeThroughTheStore);
    const double loop = measure(folder.path() + QStringLiteral("/loop"), wendaro::bench::writeOnTheEventLoop);
    std::printf(
        "preference writes (%d, full history): worst event-loop delay %.1f ms (target <= %.0f ms: %s); "
        "same writes on the event loop: %.1f ms\n",
        kWrites, pool, kTargetMs, pool <= kTargetMs ? "met" : "missed", loop);
    return 0;
}
