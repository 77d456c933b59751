/*
 * Describes one entry of a root as a text that changes with its kind, size or modification time,
 * read while the root access is held.
 */
#include "hosting/files/entry_fingerprint.h"

#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

namespace wendaro {

QCoro::Task<QString> entryFingerprint(FileHostService service, QString rootId, QString relativePath)
{
    // Set first, because withRootAccess and resolveEntry both work with this service.
    service.lane = rootFileLane(rootId);
    co_return co_await withRootAccess(
        service, rootId, [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<QString> {
            const QString path = normalizeRelativePath(relativePath, false);
            const HostEntry entry
                = co_await resolveEntry(service, ExpectedKind::fileOrDirectory, path, realPath);
            // A 12-byte file modified 3 microseconds after the epoch gives "file:12:3".
            co_return (entry.isFolder() ? QStringLiteral("directory:") : QStringLiteral("file:"))
                + QString::number(entry.status.sizeBytes) + QLatin1Char(':')
                + QString::number(entry.status.modifiedMicros);
        });
}

} // namespace wendaro
