/*
 * Builds a FileHostService on top of the settings notifier and reads the modification times of
 * shared roots through it. The service's closures hold the notifier, so roots are listed from its
 * present state and bookmark changes go back into it. Opening a root runs openSharedRootAccess
 * with a store function that swaps in a renewed bookmark only if the stored root has not changed
 * meanwhile. A modification time is read on the root's file lane under a time bound, so one silent
 * volume cannot hold up the caller for long.
 */
#include "hosting/roots/shared_roots_access.h"

#include "core/async/file_work.h"
#include "core/platform/answer_within.h"
#include "core/settings/settings_notifier.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/stalled_roots.h"
#include "hosting/roots/shared_root_access.h"

#include <algorithm>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <sys/stat.h>

namespace wendaro {

FileHostService createSharedRootsAccess(ProviderContainer& container)
{
    const std::shared_ptr<SettingsNotifier> settings = container.share(settingsProvider);
    FileHostService service;
    service.roots = [settings] { return settings->state().sharedRoots; };
    service.showHiddenFiles = settings->state().showHiddenFiles;
    service.storeRoot = [settings](SharedRoot root) { return settings->replaceSharedRoot(root); };
    service.openRootAccess = [settings](SharedRoot root) {
        // A bookmark renewed while the root was resolved takes the place of the root it was
        // resolved from, and only of that one: a folder chosen again meanwhile stays.
        SharedRootStore storeRenewed = [settings, resolvedFrom = root](SharedRoot renewed) {
            return settings->changeSharedRoots(
                [resolvedFrom, renewed](QList<SharedRoot> roots) -> std::optional<QList<SharedRoot>> {
                    // Matched by id, then compared by path and bookmark. If the root was resolved
                    // from /a with bookmark B1 and the list still has /a with B1, the renewed root
                    // replaces it; if the list now has /c with B3, or no such id, the transform
                    // gives nothing and the new choice is kept.
                    const auto found = std::find_if(roots.begin(), roots.end(),
                        [&](const SharedRoot& stored) { return stored.id == resolvedFrom.id; });
                    if (found == roots.end() || found->localPath != resolvedFrom.localPath
                        || found->macBookmark != resolvedFrom.macBookmark) {
                        return std::nullopt;
                    }
                    *found = renewed;
                    return roots;
                });
        };
        // The store function took its own copy of root above, so root can be moved from here.
        return openSharedRootAccess(std::move(root), std::move(storeRenewed));
    };
    return service;
}

QList<SharedRoot> listRoots(const FileHostService& service)
{
    // Calling an empty std::function would throw, so a service without a roots function counts as
    // having no roots.
    return service.roots ? service.roots() : QList<SharedRoot> {};
}

namespace {

QCoro::Task<std::optional<qint64>> readRootModifiedMs(FileHostService service, QString rootId)
{
    try {
        // Taken before rootId is moved into the call below.
        const FileLane lane = rootFileLane(rootId);
        co_return co_await withRootFolder(std::move(service), std::move(rootId),
            // By reference: a closure made inside the co_await expression must own nothing.
            [&lane](const HostFolder& folder, const SharedRoot&) -> QCoro::Task<std::optional<qint64>> {
                // The worker's closure owns a copy of the path, because a read can still be
                // running after its caller has given up waiting.
                QFuture<std::optional<qint64>> reading = runFileWork(lane, [path = folder.path()] {
                    struct stat status { };
                    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
                        throw FileSystemError::fromErrno(QStringLiteral("Cannot read folder status"), path);
                    }
                    return std::optional<qint64>(EntryStatus::fromStat(status).modifiedMs());
                });
                co_return co_await reading;
            });
    } catch (const FileHostError&) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<qint64>> rootModifiedMs(FileHostService service, QString rootId)
{
    if (hasStuckReads(rootId)) {
        // Its status would wait behind them: the root is told without a time at once.
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<qint64>> reading = readRootModifiedMs(std::move(service), rootId);
    QCoro::Task<std::optional<std::optional<qint64>>> waiting = answerWithinReadBound(
        std::move(reading), kRootStatusLimit, rootId, QStringLiteral("the status of ") + rootId);
    const std::optional<std::optional<qint64>> answered = co_await waiting;
    // Two layers become one: the outer value is missing when no answer came in time, the inner one
    // when the root could not be reached. Both end as nothing.
    co_return answered.value_or(std::nullopt);
}

} // namespace wendaro
