/*
 * Reports failed calls as FileSystemError and deletes a folder with its content, depth first. Each
 * entry is removed by name relative to its parent's open descriptor, and the first failure ends
 * the deletion, leaving what was already removed gone.
 */
#include "hosting/files/file_system_calls.h"

#include <cerrno>
#include <fcntl.h>

namespace wendaro {

void throwIfFailed(int error, const QString& message, const QString& path)
{
    if (error != 0) {
        throw FileSystemError(message, path, error);
    }
}

void removeFolderTree(HostFileSystem& fileSystem, const HostFolder& parent, const QString& name)
{
    const QString path = parent.childPath(name);
    // With O_NOFOLLOW and O_DIRECTORY a link or a file under this name fails to open, so a link's
    // target is never emptied.
    FileDescriptor fd(::openat(parent.fd(), HostFolder::encodeName(name).constData(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) {
        throw FileSystemError::fromErrno(QStringLiteral("Deletion failed"), path);
    }
    const HostFolder folder = HostFolder::fromDescriptor(path, std::move(fd));
    // All names first: removing entries while the folder is being read may skip some.
    for (const QString& child : folder.entryNames()) {
        const std::optional<EntryStatus> status = folder.statusOf(child);
        if (!status) {
            continue;
        }
        // A link to a folder has the type link, so it is removed itself and not descended into.
        if (status->type == EntryType::directory) {
            removeFolderTree(fileSystem, folder, child);
        } else {
            throwIfFailed(fileSystem.remove(folder.fd(), HostFolder::encodeName(child), false),
                QStringLiteral("Deletion failed"), folder.childPath(child));
        }
    }
    // The folder goes last, since a directory must be empty to be removed.
    throwIfFailed(fileSystem.remove(parent.fd(), HostFolder::encodeName(name), true),
        QStringLiteral("Deletion failed"), path);
}

} // namespace wendaro
