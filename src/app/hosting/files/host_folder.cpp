/*
 * Opens folders and keeps them as shared descriptors paired with the path they were reached by. A
 * walk starts at openRoot and goes down with openChild, one name at a time, so each step is
 * resolved from the folder already held. Entry lookups use the descriptor, while the path serves
 * error messages, child paths and the check in isStillAtItsPath. Copies of a HostFolder share one
 * descriptor.
 */
#include "hosting/files/host_folder.h"

#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/folder_enumerator.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {

namespace {

// O_NOFOLLOW refuses a link as the last component and O_DIRECTORY refuses anything but a folder,
// so a successful open needs no further check of the type.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// lstat of a path of any length. A path too long for one call is taken in pieces that each
// fit: every piece but the last is opened from the one before it, following links on the
// way as lstat does, and the last one's status is read from there without following.
int lstatAnyLength(const QByteArray& path, struct stat* status)
{
    if (path.size() < PATH_MAX) {
        return ::lstat(path.constData(), status);
    }
    FileDescriptor held;
    int at = AT_FDCWD;
    qsizetype from = 0;
    while (path.size() - from >= PATH_MAX) {
        // The search starts at from + PATH_MAX - 2 so that a piece and its closing zero byte fit.
        // With a PATH_MAX of 4096 and a path of 5000 bytes whose last slash up to byte 4094 is at
        // 4090, the piece is bytes 0 to 4089 and the remaining 909 are left for the final call.
        const qsizetype cut = path.lastIndexOf('/', from + PATH_MAX - 2);
        // No slash within reach means that a single component is longer than a call can take.
        if (cut <= from) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const QByteArray piece = path.mid(from, cut - from);
        const int fd = ::openat(at, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        // The previous folder is let go only here, after openat has resolved the piece from it.
        held = FileDescriptor(fd);
        at = fd;
        from = cut + 1;
    }
    return ::fstatat(at, path.constData() + from, status, AT_SYMLINK_NOFOLLOW);
}

} // namespace

HostFolder HostFolder::openRoot(const QString& rootRealPath)
{
    const int fd = ::open(QFile::encodeName(rootRealPath).constData(), kFolderFlags);
    if (fd < 0) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open folder"), rootRealPath);
    }
    return HostFolder(rootRealPath, std::make_shared<FileDescriptor>(fd));
}

HostFolder HostFolder::fromDescriptor(QString path, FileDescriptor fd)
{
    return HostFolder(std::move(path), std::make_shared<FileDescriptor>(std::move(fd)));
}

HostFolder HostFolder::openChild(const QString& name) const
{
    const int fd = ::openat(this->fd(), encodeName(name).constData(), kFolderFlags);
    if (fd < 0) {
        // These mean that the name is a link, not a folder, gone or too long to exist, which the
        // user is told as one error; other failures keep their OS error.
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT || errno == ENAMETOOLONG) {
            throw FileHostError(FileErrorCode::entryUnavailable);
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open folder"), childPath(name));
    }
    return HostFolder(childPath(name), std::make_shared<FileDescriptor>(fd));
}

QString HostFolder::childPath(const QString& name) const
{
    // Only a path such as "/" ends in a slash already: "/" gives "/a", while "/srv" gives
    // "/srv/a".
    return m_path.endsWith(QLatin1Char('/')) ? m_path + name : m_path + QLatin1Char('/') + name;
}

std::optional<EntryStatus> HostFolder::statusOf(const QString& name) const
{
    struct stat status { };
    if (::fstatat(fd(), encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name too long for the file system cannot exist there, so it counts as absent, not as a
        // failure.
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) {
            return std::nullopt;
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot read file status"), childPath(name));
    }
    return EntryStatus::fromStat(status);
}

EntryStatus HostFolder::ownStatus() const
{
    struct stat status { };
    if (::fstat(fd(), &status) != 0) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot read file status"), m_path);
    }
    return EntryStatus::fromStat(status);
}

bool HostFolder::isStillAtItsPath() const
{
    struct stat named { };
    struct stat held { };
    // Device and inode together identify a folder, and the open descriptor keeps its inode from
    // being reused. A failed status call also answers false.
    return lstatAnyLength(QFile::encodeName(m_path), &named) == 0 && ::fstat(fd(), &held) == 0
        && S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

QStringList HostFolder::entryNames() const
{
    FolderEnumerator enumerator(*this);
    QStringList names;
    while (std::optional<QString> name = enumerator.next()) {
        names.append(*name);
    }
    return names;
}

QByteArray HostFolder::encodeName(const QString& name)
{
    return QFile::encodeName(name);
}

} // namespace wendaro
