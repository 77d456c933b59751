/*
 * Turns a path relative to a shared root into an entry or folder held through open descriptors, or
 * refuses it. The link walk and the descent to the entry run in one turn of file work, while the
 * hidden check asks the service about the components; resolveChecked joins the outcomes and
 * reports the first failure in a fixed order. Both walks start from the root and open each folder
 * from the one before it. resolveEntry and resolveFolder differ in what they keep of the descent:
 * the entry with its status, or the opened folder.
 */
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
        // Nothing can lie below a missing entry or a plain file, so the walk ends without failure;
        // checkEntryTypeAndContainment is the one to refuse such a path.
        if (!status || (status->type != EntryType::directory && status->type != EntryType::link)) {
            return;
        }
        if (status->type == EntryType::link) {
            entryUnavailable();
        }
        // The last segment only needs its status, so it is not opened. For "a/b/c", the folders a
        // and b are opened and c is just looked at.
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
        // A root that ends with a slash gets no second one: "/" with "a/b" asks for "/a", then
        // "/a/b", and "/srv" asks for "/srv/a", then "/srv/a/b". The root's own path is not
        // tested.
        path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + segment;
        // A dot name is hidden by its name alone, so the service is not asked about it.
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
    // An empty path means the root itself. It has no containing folder here, so the entry holds
    // the root folder as its parent and an empty name, which isRootFolder() relies on.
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
    // Taken before the return, whose first initialiser moves the folder away.
    const QString path = folder.childPath(name);
    return HostEntry { std::move(folder), name, path, *status };
}

namespace {

// What the file-system checks found: the links' failure, else the entry's failure or the
// entry reached.
template <class Found> struct FileSystemChecks {
    // Failures are kept as values, so that resolveChecked can weigh them against the hidden
    // check's. After a links failure the entry is not tried; otherwise either entryFailure or
    // found is set.
    std::exception_ptr linksFailure;
    std::exception_ptr entryFailure;
    std::optional<Found> found;
};

// The three checks, each failing as it would on its own in their order: links, hidden, then
// the entry's kind and containment. They only read, so the file-system ones run in one turn
// of file work at the same time as the platform's hidden check, instead of one after another.
template <class Found, class Reach>
QCoro::Task<Found> resolveChecked(
    FileHostService service, QString normalizedPath, QString rootRealPath, Reach reach)
{
    QFuture<FileSystemChecks<Found>> checking
        = runFileWork(service.lane, [rootRealPath, normalizedPath, reach] {
              FileSystemChecks<Found> checks;
              try {
                  rejectSymlinksAlongPath(rootRealPath, normalizedPath);
              } catch (...) {
                  checks.linksFailure = std::current_exception();
                  return checks;
              }
              try {
                  checks.found.emplace(reach(rootRealPath, normalizedPath));
              } catch (...) {
                  checks.entryFailure = std::current_exception();
              }
              return checks;
          });
    // Held back until the file work has answered, since a links failure goes before it.
    std::exception_ptr hiddenFailure;
    try {
        QCoro::Task<void> hidden = rejectHiddenAlongPath(service, rootRealPath, normalizedPath);
        co_await hidden;
    } catch (...) {
        hiddenFailure = std::current_exception();
    }
    FileSystemChecks<Found> checks = co_await checking;
    // The order of this list decides which failure the caller sees. If the hidden query fails and
    // the entry is missing as well, the query's failure is thrown.
    for (const std::exception_ptr& failure : { checks.linksFailure, hiddenFailure, checks.entryFailure }) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // With no failure left, the worker has filled found.
    co_return std::move(*checks.found);
}

} // namespace

QCoro::Task<HostEntry> resolveEntry(
    FileHostService service, ExpectedKind kind, QString normalizedPath, QString rootRealPath)
{
    const auto reach = [kind](const QString& rootRealPath, const QString& normalizedPath) {
        return checkEntryTypeAndContainment(rootRealPath, normalizedPath, kind);
    };
    QCoro::Task<HostEntry> resolving = resolveChecked<HostEntry>(
        std::move(service), std::move(normalizedPath), std::move(rootRealPath), reach);
    co_return co_await resolving;
}

QCoro::Task<HostFolder> resolveFolder(FileHostService service, QString rootRealPath, QString relativePath)
{
    // The folder is opened in the same turn that reached it.
    const auto reach = [](const QString& rootRealPath, const QString& normalizedPath) {
        return checkEntryTypeAndContainment(rootRealPath, normalizedPath, ExpectedKind::directory)
            .openAsFolder();
    };
    QCoro::Task<HostFolder> resolving = resolveChecked<HostFolder>(
        std::move(service), normalizeRelativePath(relativePath), std::move(rootRealPath), reach);
    co_return co_await resolving;
}

} // namespace wendaro
