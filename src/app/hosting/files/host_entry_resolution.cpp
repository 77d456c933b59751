#include "hosting/files/host_entry_resolution.h"

#include "core/async/file_work.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/host_paths.h"

#include <QCoro/QCoroFuture>

namespace wendaro {

namespace {

[[noreturn]] void entryUnavailable()
{
    throw FileHostError(FileErrorCode::entryUnavailable);
}

bool kindMatches(EntryType type, ExpectedKind kind)
{
    switch (kind) {
    case ExpectedKind::file:
        return type == EntryType::file;
    case ExpectedKind::directory:
        return type == EntryType::directory;
    case ExpectedKind::fileOrDirectory:
        return type == EntryType::file || type == EntryType::directory;
    }
    return false;
}

} // namespace

void rejectSymlinksAlongPath(const QString& rootRealPath, const QString& normalizedPath)
{
    const QStringList segments = relativePathSegments(normalizedPath);
    HostFolder folder = HostFolder::openRoot(rootRealPath);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const std::optional<EntryStatus> status = folder.statusOf(segments[i]);
        if (!status || (status->type != EntryType::directory && status->type != EntryType::link)) {
            return;
        }
        if (status->type == EntryType::link) {
            entryUnavailable();
        }
        if (i + 1 < segments.size()) {
            folder = folder.openChild(segments[i]);
        }
    }
}

QCoro::Task<void> rejectHiddenAlongPath(FileHostService service, QString rootRealPath, QString normalizedPath)
{
    if (service.showHiddenFiles) {
        co_return;
    }
    QString path = rootRealPath;
    for (const QString& segment : relativePathSegments(normalizedPath)) {
        path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + segment;
        if (segment.startsWith(QLatin1Char('.'))) {
            entryUnavailable();
        }
        const bool hidden = co_await service.isHiddenFile(path);
        if (hidden) {
            entryUnavailable();
        }
    }
}

HostEntry checkEntryTypeAndContainment(
    const QString& rootRealPath, const QString& normalizedPath, ExpectedKind kind)
{
    HostFolder folder = HostFolder::openRoot(rootRealPath);
    const QStringList segments = relativePathSegments(normalizedPath);
    if (segments.isEmpty()) {
        const EntryStatus status = folder.ownStatus();
        if (!kindMatches(status.type, kind)) {
            entryUnavailable();
        }
        return HostEntry { folder, QString(), folder.path(), status };
    }
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        folder = folder.openChild(segments[i]);
    }
    const QString& name = segments.last();
    const std::optional<EntryStatus> status = folder.statusOf(name);
    if (!status || !kindMatches(status->type, kind)) {
        entryUnavailable();
    }
    const QString path = folder.childPath(name);
    return HostEntry { std::move(folder), name, path, *status };
}

namespace {

// The first two checks of resolveEntry.
QCoro::Task<void> rejectLinksAndHiddenAlongPath(
    FileHostService service, QString normalizedPath, QString rootRealPath)
{
    QFuture<void> links = runFileWork(
        [rootRealPath, normalizedPath] { rejectSymlinksAlongPath(rootRealPath, normalizedPath); });
    co_await links;
    QCoro::Task<void> hidden = rejectHiddenAlongPath(service, rootRealPath, normalizedPath);
    co_await hidden;
}

} // namespace

QCoro::Task<HostEntry> resolveEntry(
    FileHostService service, ExpectedKind kind, QString normalizedPath, QString rootRealPath)
{
    QCoro::Task<void> checks = rejectLinksAndHiddenAlongPath(service, normalizedPath, rootRealPath);
    co_await checks;
    QFuture<HostEntry> entry = runFileWork([rootRealPath, normalizedPath, kind] {
        return checkEntryTypeAndContainment(rootRealPath, normalizedPath, kind);
    });
    co_return co_await entry;
}

QCoro::Task<HostFolder> resolveFolder(FileHostService service, QString rootRealPath, QString relativePath)
{
    const QString path = normalizeRelativePath(relativePath);
    QCoro::Task<void> checks = rejectLinksAndHiddenAlongPath(service, path, rootRealPath);
    co_await checks;
    // The last check and the opening in one turn of file work.
    QFuture<HostFolder> folder = runFileWork([rootRealPath, path] {
        return checkEntryTypeAndContainment(rootRealPath, path, ExpectedKind::directory).openAsFolder();
    });
    co_return co_await folder;
}

} // namespace wendaro
