#include "hosting/files/stale_upload_purge.h"

#include "core/async/file_work.h"
#include "hosting/files/file_system_calls.h"
#include "hosting/files/root_access_scope.h"

#include <QCoro/QCoroFuture>
#include <vector>

namespace wendaro {

namespace {

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One folder's stale uploads are deleted; answers its sub-folders.
QStringList purgeFolder(
    HostFileSystem& fileSystem, const QString& rootRealPath, const QString& relativePath, qint64 cutoffMicros)
{
    const HostFolder folder
        = checkEntryTypeAndContainment(rootRealPath, relativePath, ExpectedKind::directory).openAsFolder();
    QStringList folders;
    for (const QString& name : folder.entryNames()) {
        const std::optional<EntryStatus> status = folder.statusOf(name);
        if (!status) {
            continue;
        }
        if (status->type == EntryType::directory) {
            folders.append(joinRelativePath(relativePath, name));
        } else if (status->type == EntryType::file
            // Only the exact spelling the receiver writes: a user's file that merely
            // looks alike in another letter case is hidden, never deleted.
            && name.startsWith(QLatin1String(kTempUploadPrefix), Qt::CaseSensitive)
            && status->modifiedMicros < cutoffMicros) {
            throwIfFailed(fileSystem.remove(folder.fd(), HostFolder::encodeName(name), false),
                QStringLiteral("Deletion failed"), folder.childPath(name));
        }
    }
    return folders;
}

// Depth first, links not followed; folders are reopened from the root one by one, so the
// number of open descriptors stays small in wide trees. Each folder is one job of the file
// workers.
QCoro::Task<void> purgeRoot(FileHostService service, QString rootRealPath, qint64 cutoffMicros)
{
    std::vector<QString> pending { QString() };
    while (!pending.empty()) {
        const QString relativePath = pending.back();
        pending.pop_back();
        QFuture<QStringList> purging
            = runFileWork([fileSystem = service.fileSystem, rootRealPath, relativePath, cutoffMicros] {
                  return purgeFolder(*fileSystem, rootRealPath, relativePath, cutoffMicros);
              });
        const QStringList folders = co_await purging;
        pending.insert(pending.end(), folders.begin(), folders.end());
    }
}

} // namespace

QCoro::Task<void> purgeStaleTempUploads(FileHostService service)
{
    const qint64 cutoff
        = nowMicros() - std::chrono::duration_cast<std::chrono::microseconds>(kStaleUploadAge).count();
    const QList<SharedRoot> roots = service.roots ? service.roots() : QList<SharedRoot>();
    for (const SharedRoot& root : roots) {
        try {
            co_await withRootAccess(service, root.id, [&](const SharedRoot&, const QString& realPath) {
                return purgeRoot(service, realPath, cutoff);
            });
        } catch (...) {
            // An unavailable root, or one that cannot be read, is simply not purged.
        }
    }
}

} // namespace wendaro
