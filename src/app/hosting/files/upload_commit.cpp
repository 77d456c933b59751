/*
 * Finishes an upload: the complete temporary file is checked, flushed and renamed onto its target
 * name, and abandoned temporary files are deleted. commitUpload runs under the folder's chain and
 * alternates between file workers, which do the disk calls, and the coroutine, which asks whether
 * an existing target is hidden. The folder-changing steps are gathered in moveIntoPlace, whose
 * order of flush, backup link, rename and tidying up keeps the target name filled throughout a
 * replacement. The two removal functions need only root access and swallow their failures. Commit
 * and clean-up both accept a temporary file only after tempNameIn has matched it to the opened
 * folder.
 */
#include "hosting/files/upload_commit.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_calls.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/os_error_map.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <QCoro/QCoroFuture>
#include <QFileInfo>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Server"));

// The temporary file of the target inside the folder, or nothing when the target names
// anything but one of the receiver's own files directly in that folder.
std::optional<QString> tempNameIn(const HostFolder& folder, const UploadTarget& target)
{
    const QString name = lastPathSegment(target.tempPath);
    // Both tests must hold: the prefix, in any letter case, and the parent path. With the folder
    // "/data/in", a prefixed file in "/data/in" passes while one in "/data/in/sub" does not. The
    // paths are compared as text, so tempPath has to spell the folder the way folder.path() does.
    if (!name.startsWith(QLatin1String(kTempUploadPrefix), Qt::CaseInsensitive)
        || QFileInfo(target.tempPath).path() != folder.path()) {
        return std::nullopt;
    }
    return name;
}

// Logged from the event loop: this runs on a file worker.
void warnLater(const QString& message, const FileSystemError& failure)
{
    // The failure is only borrowed from the caller, so its text is copied into the closure before
    // the hand-over.
    runOnEventLoop(
        [message, error = QString::fromLocal8Bit(failure.what())] { kLog.warning(message, error); });
}

// The result code is dropped, so a deletion that fails does not replace the error the caller is
// about to report.
void removeTempFile(HostFileSystem& fileSystem, const HostFolder& folder, const QString& tempName)
{
    fileSystem.remove(folder.fd(), HostFolder::encodeName(tempName), false);
}

// Flushes through a descriptor of its own, opened relative to the folder. O_NOFOLLOW makes the
// open fail when the name has become a symbolic link, so no file elsewhere is flushed in its
// place.
void syncFile(HostFileSystem& fileSystem, const HostFolder& folder, const QString& name)
{
    const FileDescriptor fd(
        ::openat(folder.fd(), HostFolder::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), folder.childPath(name));
    }
    throwIfFailed(fileSystem.sync(fd.get()), QStringLiteral("Cannot flush file"), folder.childPath(name));
}

// An inode number is unique only within its device, so both are compared. A missing entry equals
// nothing, not even another missing one.
bool isSameFile(const std::optional<EntryStatus>& a, const std::optional<EntryStatus>& b)
{
    return a && b && a->device == b->device && a->inode == b->inode;
}

// After a failed move: the previous file goes back under its name when the name is empty;
// a backup that is only a second name of the file still in place is dropped.
void restoreBackup(HostFileSystem& fileSystem, const HostFolder& folder, const QString& backupName,
    const QString& targetName)
{
    const std::optional<EntryStatus> backup = folder.statusOf(backupName);
    if (!backup) {
        return;
    }
    const std::optional<EntryStatus> target = folder.statusOf(targetName);
    // The last argument makes the rename refuse an existing name, so a file that appears after the
    // status check is not overwritten by the backup. When the name holds a different file than the
    // backup, neither branch runs and both files stay.
    if (!target) {
        fileSystem.rename(folder.fd(), HostFolder::encodeName(backupName), folder.fd(),
            HostFolder::encodeName(targetName), true);
    } else if (isSameFile(backup, target)) {
        fileSystem.remove(folder.fd(), HostFolder::encodeName(backupName), false);
    }
}

// Links cannot be made on this volume; the atomic rename alone then keeps the previous file
// in place until the new one replaces it.
bool hardLinksUnsupported(int error)
{
    // EMLINK concerns the single file, whose link count is at its limit, yet it is handled the
    // same way: the replacement goes on without a backup. Errors not listed here stop the commit
    // before the target is touched.
    return error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// The steps that change the folder. The backup is a second name of the previous file, made
// before the atomic replacing rename, so no moment exists at which the target name is empty.
void moveIntoPlace(HostFileSystem& fileSystem, const HostFolder& folder, const QString& tempName,
    const UploadTarget& target, bool replacing)
{
    // The data has to be flushed before the rename; otherwise a crash could leave the target name
    // pointing at a file whose content never reached the disk.
    syncFile(fileSystem, folder, tempName);
    const QByteArray temp = HostFolder::encodeName(tempName);
    const QByteArray destination = HostFolder::encodeName(target.targetName);
    std::optional<QString> backupName;
    if (replacing) {
        const QString name = newReplaceBackupName();
        // Linking leaves the target name as it is, whereas renaming the old file away would empty
        // that name until the new file arrived. backupName is set only when the link was really
        // made, so later steps never look for a backup that does not exist.
        const int error = fileSystem.link(folder.fd(), destination, HostFolder::encodeName(name));
        if (error == 0) {
            backupName = name;
        } else if (!hardLinksUnsupported(error)) {
            throwIfFailed(error, QStringLiteral("Cannot keep a backup"), folder.childPath(name));
        }
    }
    // Without a file to replace, the rename is told not to overwrite. A name taken since the check
    // then comes back as EEXIST instead of costing someone their file.
    const int error = fileSystem.rename(folder.fd(), temp, folder.fd(), destination, !replacing);
    if (error != 0) {
        if (backupName) {
            restoreBackup(fileSystem, folder, *backupName, target.targetName);
        }
        if (error == EEXIST) {
            // Someone took the name after the checks.
            throw FileHostError(FileErrorCode::nameConflict);
        }
        throwIfFailed(
            error, QStringLiteral("Cannot move file into place"), folder.childPath(target.targetName));
    }
    // The file is stored; what follows only tidies up and must not report the upload as failed.
    if (const int syncError = fileSystem.sync(folder.fd()); syncError != 0) {
        warnLater(QStringLiteral("Could not flush folder ") + folder.path(),
            FileSystemError(QStringLiteral("Flush failed"), folder.path(), syncError));
    }
    if (backupName) {
        if (const int removeError
            = fileSystem.remove(folder.fd(), HostFolder::encodeName(*backupName), false);
            removeError != 0) {
            warnLater(QStringLiteral("Could not remove replace backup ") + folder.childPath(*backupName),
                FileSystemError(
                    QStringLiteral("Deletion failed"), folder.childPath(*backupName), removeError));
        }
    }
}

} // namespace

// Works in three stages: a worker checks the temporary file, the hidden check is awaited between
// the workers' jobs, and a second worker job moves the file. A wrong size, a hidden target or a
// name conflict also deletes the temporary file; after other failures of the move it stays for the
// caller.
QCoro::Task<FileEntryDto> commitUpload(FileHostService service, UploadTarget target)
{
    service.lane = rootFileLane(target.rootId);
    // The callback captures by reference, which holds because this coroutine awaits it and keeps
    // service and target in its frame. The worker jobs inside take copies instead.
    co_return co_await withFolderChange(service, target.rootId, target.parentPath,
        [&](const SharedRoot& root, const QString& realPath) -> QCoro::Task<FileEntryDto> {
            const HostFolder folder = co_await resolveFolder(service, realPath, target.parentPath);
            const std::shared_ptr<HostFileSystem> fileSystem = service.fileSystem;
            QFuture<std::pair<QString, bool>> checking
                = runFileWork(service.lane, [folder, target, fileSystem] {
                      const std::optional<QString> tempName = tempNameIn(folder, target);
                      const std::optional<EntryStatus> temp
                          = tempName ? folder.statusOf(*tempName) : std::nullopt;
                      if (!temp || temp->type != EntryType::file) {
                          throw FileHostError(FileErrorCode::sessionInvalid);
                      }
                      // Only a file of exactly the announced length may be moved. With 1000 bytes
                      // expected and 900 received, the partial file is deleted and the upload ends
                      // as a size mismatch.
                      if (temp->sizeBytes != target.expectedSize) {
                          removeTempFile(*fileSystem, folder, *tempName);
                          throw FileHostError(FileErrorCode::sizeMismatch);
                      }
                      return std::pair(*tempName, folder.statusOf(target.targetName).has_value());
                  });
            const auto [tempName, targetExists] = co_await checking;
            // A hidden target is reported as unavailable rather than as a conflict, so the answer
            // does not reveal that the name is taken.
            if (targetExists && !service.showHiddenFiles) {
                const bool hidden = co_await service.isHiddenFile(folder.childPath(target.targetName));
                if (hidden) {
                    QFuture<void> removing = runFileWork(
                        [folder, tempName, fileSystem] { removeTempFile(*fileSystem, folder, tempName); });
                    co_await removing;
                    throw FileHostError(FileErrorCode::entryUnavailable);
                }
            }
            QFuture<FileEntryDto> moving
                = runFileWork(service.lane, [folder, target, fileSystem, tempName, root] {
                      // The target is looked up again because the folder may have changed during
                      // the awaits since the first look; this result, not targetExists, decides
                      // whether the move replaces.
                      const std::optional<EntryStatus> destination = folder.statusOf(target.targetName);
                      // A free name is a plain move, and a file with replaceExisting set is
                      // replaced. A folder under the name is a conflict even when replacing was
                      // chosen.
                      if (destination && (destination->type != EntryType::file || !target.replaceExisting)) {
                          removeTempFile(*fileSystem, folder, tempName);
                          throw FileHostError(FileErrorCode::nameConflict);
                      }
                      try {
                          moveIntoPlace(*fileSystem, folder, tempName, target, destination.has_value());
                      } catch (const FileHostError& failure) {
                          // Only a conflict ends the upload here; other errors pass on with the
                          // temporary file kept.
                          if (failure.errorCode() == FileErrorCode::nameConflict) {
                              removeTempFile(*fileSystem, folder, tempName);
                          }
                          throw;
                      } catch (const FileSystemError& failure) {
                          throw mapOsError(failure);
                      }
                      return entryDtoFor(root, target.parentPath, folder, target.targetName);
                  });
            co_return co_await moving;
        });
}

namespace {

// Temporary files one turn of the file workers removes in a mass clean-up.
constexpr size_t kRemovalsPerTurn = 256;

// Removes the targets' temporary files, each folder opened once for the targets in it that
// come one after another.
void removeTempFilesIn(HostFileSystem& fileSystem, const QString& rootRealPath,
    const std::vector<UploadTarget>& targets, size_t begin, size_t end)
{
    std::optional<HostFolder> folder;
    QString folderPath;
    for (size_t index = begin; index < end; ++index) {
        const UploadTarget& target = targets[index];
        try {
            const QString parent = normalizeRelativePath(target.parentPath);
            // Only neighbouring targets share an open folder: parents a, a, b, a cause three
            // openings. After a failed opening folder is empty, so the next target tries again
            // even if its parent equals folderPath.
            if (!folder || parent != folderPath) {
                folder.reset();
                folder = checkEntryTypeAndContainment(rootRealPath, parent, ExpectedKind::directory)
                             .openAsFolder();
                folderPath = parent;
            }
            const std::optional<QString> tempName = tempNameIn(*folder, target);
            if (!tempName) {
                continue;
            }
            const std::optional<EntryStatus> status = folder->statusOf(*tempName);
            // Deletes nothing but a regular file; a missing entry or another type under the name
            // is skipped.
            if (status && status->type == EntryType::file) {
                removeTempFile(fileSystem, *folder, *tempName);
            }
        } catch (...) {
            // One file that cannot be removed does not keep the others.
        }
    }
}

} // namespace

QCoro::Task<void> removeTempUploadFiles(
    FileHostService service, QString rootId, std::vector<UploadTarget> targets)
{
    try {
        co_await withRootAccess(
            service, rootId, [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<void> {
                auto shared = std::make_shared<const std::vector<UploadTarget>>(std::move(targets));
                // Each turn is awaited before the next is queued, so at most one job of this
                // clean-up exists at a time. For 600 targets the ranges are 0–256, 256–512 and
                // 512–600, the end excluded.
                for (size_t begin = 0; begin < shared->size(); begin += kRemovalsPerTurn) {
                    const size_t end = std::min(shared->size(), begin + kRemovalsPerTurn);
                    QFuture<void> removing
                        = runFileWork([realPath, shared, begin, end, fileSystem = service.fileSystem] {
                              removeTempFilesIn(*fileSystem, realPath, *shared, begin, end);
                          });
                    co_await removing;
                }
            });
    } catch (...) {
        // Clean-up never fails its caller.
    }
}

// Applies the same name and type checks as the mass clean-up, but opens the folder for this one
// target. A failure to reach the root or the folder ends it quietly with the file still there.
QCoro::Task<void> removeTempUploadFile(FileHostService service, UploadTarget target)
{
    try {
        co_await withRootAccess(
            service, target.rootId, [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<void> {
                const QString parent = normalizeRelativePath(target.parentPath);
                QFuture<void> removing
                    = runFileWork([realPath, parent, target, fileSystem = service.fileSystem] {
                          const HostFolder folder
                              = checkEntryTypeAndContainment(realPath, parent, ExpectedKind::directory)
                                    .openAsFolder();
                          const std::optional<QString> tempName = tempNameIn(folder, target);
                          if (!tempName) {
                              return;
                          }
                          const std::optional<EntryStatus> status = folder.statusOf(*tempName);
                          if (status && status->type == EntryType::file) {
                              removeTempFile(*fileSystem, folder, *tempName);
                          }
                      });
                co_await removing;
            });
    } catch (...) {
        // Clean-up never fails its caller.
    }
}

} // namespace wendaro
