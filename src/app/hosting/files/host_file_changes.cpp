/*
 * Creates, renames and deletes entries in a shared root. Each operation picks the root's file lane
 * and normalises the path, then runs inside withFolderChange for the folder whose contents change.
 * There it resolves its target and hands the system calls to a file worker on that lane; a move to
 * the trash goes to the service instead. Errno failures of the changing calls travel as
 * FileSystemError and leave through mapOsError, while a taken name is reported as a conflict.
 * Create and rename answer with a record read back from disk, delete with the normalised path and
 * the mode.
 */
#include "hosting/files/host_file_changes.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"
#include "core/platform/trash_unavailable_error.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_calls.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/os_error_map.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

#include <QCoro/QCoroFuture>

namespace wendaro {

namespace {

// Renames within one folder without replacing anything; an entry in the way is a conflict.
void renameWithoutReplacing(
    HostFileSystem& fileSystem, const HostFolder& folder, const QString& from, const QString& to)
{
    const int error = fileSystem.rename(
        folder.fd(), HostFolder::encodeName(from), folder.fd(), HostFolder::encodeName(to), true);
    if (error == EEXIST || error == ENOTEMPTY) {
        throw FileHostError(FileErrorCode::nameConflict);
    }
    throwIfFailed(error, QStringLiteral("Rename failed"), folder.childPath(from));
}

// On a volume that ignores letter case the new name finds the entry itself, and a direct
// rename would change nothing; the entry then takes a detour under a hidden name. The detour
// name is one the stale-upload purge never deletes, so a failed undo cannot cost the file.
void renameChangingCase(
    HostFileSystem& fileSystem, const HostFolder& folder, const HostEntry& source, const QString& newName)
{
    // Nothing under the new name means that the volume tells the two spellings apart, or that the
    // entry has gone; a plain rename deals with both.
    const std::optional<EntryStatus> existing = folder.statusOf(newName);
    if (!existing) {
        renameWithoutReplacing(fileSystem, folder, source.name, newName);
        return;
    }
    // Device and inode alone do not prove that the two names are one entry: on a volume that
    // respects case, "a.txt" and "A.txt" may be hard links to one file. Then the folder lists
    // "A.txt" exactly, and the rename is a conflict. If only "a.txt" is listed, the volume matched
    // it regardless of case.
    const bool sameEntry = existing->device == source.status.device && existing->inode == source.status.inode
        && !folder.entryNames().contains(newName);
    if (!sameEntry) {
        throw FileHostError(FileErrorCode::nameConflict);
    }
    const QString detour = newReplaceBackupName();
    renameWithoutReplacing(fileSystem, folder, source.name, detour);
    // The entry now exists only under the detour name. This step does not replace either, so
    // something created under the new name in the meantime is kept and the undo below runs.
    const int error = fileSystem.rename(
        folder.fd(), HostFolder::encodeName(detour), folder.fd(), HostFolder::encodeName(newName), true);
    if (error == 0) {
        return;
    }
    if (fileSystem.rename(folder.fd(), HostFolder::encodeName(detour), folder.fd(),
            HostFolder::encodeName(source.name), true)
        != 0) {
        const QString stranded = folder.childPath(detour);
        // This code runs on a file worker, so the warning is handed to the event loop, with its
        // own copy of the path.
        runOnEventLoop([stranded] {
            Logger(QStringLiteral("Server"))
                .warning(QStringLiteral("Could not undo a rename; the entry is at ") + stranded);
        });
    }
    // Reports why the second step failed, whether or not the undo worked.
    throwIfFailed(error, QStringLiteral("Rename failed"), source.path);
}

} // namespace

QCoro::Task<FileEntryDto> createFolderOnHost(
    FileHostService service, QString rootId, QString parentPath, QString name)
{
    service.lane = rootFileLane(rootId);
    // A malformed parent answers before a bad name, as a rename's path does.
    parentPath = normalizeRelativePath(parentPath);
    validateEntryName(name, service.showHiddenFiles);
    co_return co_await withFolderChange(service, rootId, parentPath,
        [&](const SharedRoot& root, const QString& realPath) -> QCoro::Task<FileEntryDto> {
            const HostFolder folder = co_await resolveFolder(service, realPath, parentPath);
            QFuture<FileEntryDto> making = runFileWork(
                service.lane, [folder, root, parentPath, name, fileSystem = service.fileSystem] {
                    if (folder.statusOf(name)) {
                        throw FileHostError(FileErrorCode::nameConflict);
                    }
                    const int error = fileSystem->makeFolder(folder.fd(), HostFolder::encodeName(name));
                    // An entry can appear between the status read above and this call. Both cases
                    // get the same answer.
                    if (error == EEXIST) {
                        throw FileHostError(FileErrorCode::nameConflict);
                    }
                    try {
                        throwIfFailed(error, QStringLiteral("Creation failed"), folder.childPath(name));
                    } catch (const FileSystemError& failure) {
                        throw mapOsError(failure);
                    }
                    return entryDtoFor(root, parentPath, folder, name);
                });
            co_return co_await making;
        });
}

QCoro::Task<FileEntryDto> renameEntryOnHost(
    FileHostService service, QString rootId, QString relativePath, QString newName)
{
    service.lane = rootFileLane(rootId);
    // An empty path is not allowed here, so the source is never the root folder and has a name and
    // a parent. "docs/a.txt" gives the parent "docs".
    const QString path = normalizeRelativePath(relativePath, false);
    const QString parent = parentRelativePath(path);
    validateEntryName(newName, service.showHiddenFiles);
    co_return co_await withFolderChange(service, rootId, parent,
        [&](const SharedRoot& root, const QString& realPath) -> QCoro::Task<FileEntryDto> {
            const HostEntry source
                = co_await resolveEntry(service, ExpectedKind::fileOrDirectory, path, realPath);
            // The worker gets copies of all it uses, including the source, whose parent folder
            // stays open through its handle.
            QFuture<FileEntryDto> renaming
                = runFileWork(service.lane, [source, root, parent, newName, fileSystem = service.fileSystem] {
                      const HostFolder& folder = source.parent;
                      // Must come before the case test: renameChangingCase would find the
                      // unchanged name listed in the folder and report a conflict.
                      if (newName == source.name) {
                          return entryDtoFor(root, parent, folder, source.name);
                      }
                      try {
                          // "a.txt" to "A.txt" goes the careful way, "a.txt" to "b.txt" the plain
                          // one. Without this split, the status read below would find the entry
                          // itself on a volume that ignores case and refuse the rename.
                          if (newName.toLower() == source.name.toLower()) {
                              renameChangingCase(*fileSystem, folder, source, newName);
                          } else {
                              // Catches a taken name early; one that appears after this read is
                              // caught by the rename itself, which does not replace.
                              if (folder.statusOf(newName)) {
                                  throw FileHostError(FileErrorCode::nameConflict);
                              }
                              renameWithoutReplacing(*fileSystem, folder, source.name, newName);
                          }
                      } catch (const FileSystemError& failure) {
                          throw mapOsError(failure);
                      }
                      return entryDtoFor(root, parent, folder, newName);
                  });
            co_return co_await renaming;
        });
}

QCoro::Task<DeleteResult> deleteEntryOnHost(
    FileHostService service, QString rootId, QString relativePath, DeleteMode mode)
{
    service.lane = rootFileLane(rootId);
    // The root folder itself can never be deleted.
    const QString path = normalizeRelativePath(relativePath, false);
    co_return co_await withFolderChange(service, rootId, parentRelativePath(path),
        [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<DeleteResult> {
            const HostEntry entry
                = co_await resolveEntry(service, ExpectedKind::fileOrDirectory, path, realPath);
            try {
                if (mode == DeleteMode::trash) {
                    co_await service.moveEntryToTrash(entry.path);
                } else {
                    QFuture<void> removing
                        = runFileWork(service.lane, [entry, fileSystem = service.fileSystem] {
                              // Resolution accepts no links, so this is a folder in its own right,
                              // and its contents go with it. A file takes a single remove call.
                              if (entry.isFolder()) {
                                  removeFolderTree(*fileSystem, entry.parent, entry.name);
                              } else {
                                  throwIfFailed(fileSystem->remove(entry.parent.fd(),
                                                    HostFolder::encodeName(entry.name), false),
                                      QStringLiteral("Deletion failed"), entry.path);
                              }
                          });
                    // A failure in the worker is rethrown here, inside the try, so the handlers
                    // below cover both ways of deleting.
                    co_await removing;
                }
            } catch (const TrashUnavailableError&) {
                throw FileHostError(FileErrorCode::trashUnavailable);
            } catch (const FileSystemError& failure) {
                throw mapOsError(failure);
            }
            co_return DeleteResult { path, mode };
        });
}

} // namespace wendaro
