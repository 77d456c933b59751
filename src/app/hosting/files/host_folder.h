#pragma once

#include "hosting/files/entry_status.h"
#include "hosting/files/file_descriptor.h"

#include <memory>
#include <optional>
#include <QString>
#include <QStringList>

namespace wendaro {

// An open folder inside a shared root. It was reached from the root's real path one
// component at a time without following links, and every operation on its entries goes
// through its descriptor, so a component swapped for a link after the check cannot lead
// anything outside the root.
class HostFolder {
public:
    // Opens the root's real path itself (all links in it already resolved).
    static HostFolder openRoot(const QString& rootRealPath);

    // Takes over a descriptor opened relative to another HostFolder without following links.
    static HostFolder fromDescriptor(QString path, FileDescriptor fd);

    // Opens a sub-folder; a link, a missing entry or a non-folder throws "entry-unavailable".
    HostFolder openChild(const QString& name) const;

    const QString& path() const { return m_path; }
    int fd() const { return m_fd->get(); }
    QString childPath(const QString& name) const;

    // The entry's status without following a link; nothing when there is no such entry.
    // Other failures throw FileSystemError.
    std::optional<EntryStatus> statusOf(const QString& name) const;
    EntryStatus ownStatus() const;
    // Whether its path still names this very folder, not a link, another folder or nothing
    // (the path may have changed since the folder was opened).
    bool isStillAtItsPath() const;

    // The names of the folder's direct entries in the order the file system reports them.
    QStringList entryNames() const;

    static QByteArray encodeName(const QString& name);

private:
    HostFolder(QString path, std::shared_ptr<FileDescriptor> fd)
        : m_path(std::move(path))
        , m_fd(std::move(fd))
    {
    }

    QString m_path;
    std::shared_ptr<FileDescriptor> m_fd;
};

} // namespace wendaro
