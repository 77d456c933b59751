#include "hosting/roots/shared_root_access.h"

#include "core/async/file_work.h"
#include "core/platform/platform_channel_client.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/stalled_roots.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace wendaro {
namespace {

[[noreturn]] void failUnavailable()
{
    throw FileHostError(FileErrorCode::rootUnavailable);
}

QCoro::Task<void> stopAccessQuietly(QString path)
{
    try {
        co_await stopBookmarkAccess(path);
    } catch (...) {
        // The access ends with the process at the latest; nothing more can be done here.
    }
}

QCoro::Task<void> endAccess(QString path, bool accessStarted)
{
    if (accessStarted) {
        co_await stopAccessQuietly(path);
    }
}

// A folder itself, not a link to one; the check does not follow a last-component link.
bool isFolderWithoutLink(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// What the steps after resolving give: the real path, or nothing when the root is unusable.
QCoro::Task<std::optional<QString>> usableRealPath(
    SharedRoot root, ResolvedBookmark resolved, SharedRootStore storeRoot)
{
    if (resolved.stale || resolved.bookmarkData != root.macBookmark.value_or(QString())) {
        SharedRoot renewed
            = root.with(&SharedRoot::localPath, resolved.path)
                  .with(&SharedRoot::macBookmark, std::optional<QString>(resolved.bookmarkData));
        if (!storeRoot) {
            co_return std::nullopt;
        }
        co_await storeRoot(std::move(renewed));
    }
    QFuture<QString> resolving = runFileWork(rootFileLane(root.id), [path = resolved.path] {
        return isFolderWithoutLink(path) ? QFileInfo(path).canonicalFilePath() : QString();
    });
    const QString realPath = co_await resolving;
    if (realPath.isEmpty()) {
        co_return std::nullopt;
    }
    co_return realPath;
}

} // namespace

QCoro::Task<RootAccess> openSharedRootAccess(SharedRoot root, SharedRootStore storeRoot)
{
    if (!root.macBookmark || root.macBookmark->isEmpty()) {
        failUnavailable();
    }
    std::optional<ResolvedBookmark> resolved;
    try {
        resolved = co_await resolveBookmark(*root.macBookmark);
    } catch (...) {
        failUnavailable();
    }
    if (!resolved) {
        failUnavailable();
    }
    const QString accessPath = resolved->path;
    const bool accessStarted = resolved->accessStarted;
    std::optional<QString> realPath;
    try {
        realPath = co_await usableRealPath(root, *resolved, std::move(storeRoot));
    } catch (...) {
        realPath.reset();
    }
    if (!realPath) {
        co_await endAccess(accessPath, accessStarted);
        failUnavailable();
    }
    RootAccess access;
    access.realPath = *realPath;
    // Not a coroutine itself: the task must not refer to the lambda, which may be gone by
    // the time the task runs.
    access.release = [accessPath, accessStarted]() { return endAccess(accessPath, accessStarted); };
    co_return access;
}

} // namespace wendaro
