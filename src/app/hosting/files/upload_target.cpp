/*
 * Prepares the receiving end of an upload: it settles the final name and creates an empty
 * temporary file in the same folder. The name and size are checked first, then the folder is
 * resolved under root access, and a file worker settles conflicts and creates the file. The
 * returned target carries the decisions that the later commit relies on.
 */
#include "hosting/files/upload_target.h"

#include "core/async/file_work.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/os_error_map.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

#include <QCoro/QCoroFuture>
#include <unistd.h>

namespace wendaro {

QString keepBothName(const HostFolder& folder, const QString& name)
{
    const QString extension = nameExtensionWithDot(name);
    // "photo.jpg" splits into "photo" and ".jpg", giving "photo (2).jpg" first; with an empty
    // extension the stem is the whole name.
    const QString stem = name.left(name.size() - extension.size());
    for (int n = 2; n <= 9999; ++n) {
        const QString candidate
            = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        // This only looks and reserves nothing, so the name can still be taken before the upload
        // is committed.
        if (!folder.statusOf(candidate)) {
            return candidate;
        }
    }
    throw FileHostError(FileErrorCode::nameConflict);
}

QCoro::Task<UploadTarget> prepareUploadTarget(FileHostService service, QString rootId, QString parentPath,
    QString name, std::optional<UploadConflictPolicy> policy, qint64 declaredSize)
{
    service.lane = rootFileLane(rootId);
    validateEntryName(name, service.showHiddenFiles);
    // Zero is allowed, so empty files can be uploaded.
    if (declaredSize < 0) {
        throw FileHostError(FileErrorCode::invalidName);
    }
    co_return co_await withRootAccess(
        service, rootId, [&](const SharedRoot& root, const QString& realPath) -> QCoro::Task<UploadTarget> {
            const HostFolder folder = co_await resolveFolder(service, realPath, parentPath);
            QFuture<bool> looking
                = runFileWork(service.lane, [folder, name] { return folder.statusOf(name).has_value(); });
            // Checked before the conflict policy is applied, so a hidden file can be neither
            // replaced nor revealed as a conflict.
            if (co_await looking && !service.showHiddenFiles) {
                const bool hidden = co_await service.isHiddenFile(folder.childPath(name));
                if (hidden) {
                    throw FileHostError(FileErrorCode::entryUnavailable);
                }
            }
            UploadTarget target { root.id, normalizeRelativePath(parentPath), name, QString(), declaredSize,
                false };
            // The closure is mutable because it fills in its own copy of target, which it then
            // returns.
            QFuture<UploadTarget> creating = runFileWork(
                service.lane, [folder, name, policy, target, fileSystem = service.fileSystem]() mutable {
                    if (const std::optional<EntryStatus> existing = folder.statusOf(name)) {
                        // A folder or other non-file is a conflict under every policy, and an
                        // existing file is one when no policy was given.
                        if (existing->type != EntryType::file || !policy) {
                            throw FileHostError(FileErrorCode::nameConflict);
                        }
                        if (*policy == UploadConflictPolicy::keepBoth) {
                            target.targetName = keepBothName(folder, name);
                        } else {
                            // Stays false for a free or newly numbered name, so a file that
                            // appears there later is not overwritten by the commit.
                            target.replaceExisting = true;
                        }
                    }
                    const QString tempName = newTempUploadName();
                    // Built from the opened folder's path, which the commit later compares with
                    // the parent of tempPath.
                    target.tempPath = folder.childPath(tempName);
                    const int fd = fileSystem->createExclusive(folder.fd(), HostFolder::encodeName(tempName));
                    if (fd < 0) {
                        // A negative result carries the error number with its sign flipped: -13 is
                        // reported as error 13.
                        throw mapOsError(
                            FileSystemError(QStringLiteral("Cannot create file"), target.tempPath, -fd));
                    }
                    ::close(fd);
                    return target;
                });
            co_return co_await creating;
        });
}

} // namespace wendaro
