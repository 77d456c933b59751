/*
 * Wraps the Linux calls that change folders and files and hands errno back as a return value,
 * apart from readFolderEntry, which leaves it in errno. Names are looked up from a folder
 * descriptor that the caller opened and goes on owning. The file calls take a descriptor such as
 * createExclusive returns, which the caller must close.
 */
#include "hosting/files/host_file_system.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wendaro {

namespace {

// Must be handed the call's result directly, since another library call in between could overwrite
// errno.
int resultOf(int returned)
{
    return returned == 0 ? 0 : errno;
}

} // namespace

int HostFileSystem::makeFolder(int folderFd, const QByteArray& name)
{
    return resultOf(::mkdirat(folderFd, name.constData(), 0777));
}

int HostFileSystem::rename(
    int fromFolderFd, const QByteArray& from, int toFolderFd, const QByteArray& to, bool noReplace)
{
    // A plain rename silently replaces a file at the target, so it serves only callers that accept
    // this.
    if (!noReplace) {
        return resultOf(::renameat(fromFolderFd, from.constData(), toFolderFd, to.constData()));
    }
    const int result = resultOf(int(::syscall(
        SYS_renameat2, fromFolderFd, from.constData(), toFolderFd, to.constData(), RENAME_NOREPLACE)));
    // These three errors mean that the kernel or file system does not know the flag. Any other
    // result, EEXIST included, is final.
    if (result != EINVAL && result != ENOSYS && result != ENOTSUP) {
        return result;
    }
    struct stat existing { };
    // Not following links makes a dangling link count as an existing target too.
    if (::fstatat(toFolderFd, to.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return resultOf(::renameat(fromFolderFd, from.constData(), toFolderFd, to.constData()));
}

int HostFileSystem::link(int folderFd, const QByteArray& from, const QByteArray& to)
{
    return resultOf(::linkat(folderFd, from.constData(), folderFd, to.constData(), 0));
}

int HostFileSystem::remove(int folderFd, const QByteArray& name, bool isFolder)
{
    // With AT_REMOVEDIR the call removes only an empty folder; without it, a folder is refused.
    return resultOf(::unlinkat(folderFd, name.constData(), isFolder ? AT_REMOVEDIR : 0));
}

int HostFileSystem::createExclusive(int folderFd, const QByteArray& name)
{
    const int fd
        = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Descriptors are never negative, so the sign alone tells a failure from a file.
    return fd >= 0 ? fd : -errno;
}

int HostFileSystem::write(int fd, const char* data, qint64 size)
{
    // One call may take only part of the data: if 60 of 100 bytes go out, the next round starts 60
    // bytes on with 40 left.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Without this, a call that makes no progress would repeat forever.
        if (written == 0) {
            return EIO;
        }
        data += written;
        size -= written;
    }
    return 0;
}

int HostFileSystem::sync(int fd)
{
    return resultOf(::fsync(fd));
}

int HostFileSystem::writeOut(int fd, qint64 offset, qint64 length, bool wait)
{
    const unsigned flags = wait
        ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER
        : SYNC_FILE_RANGE_WRITE;
    const int error = resultOf(::sync_file_range(fd, offset, length, flags));
    // Early write-out is only a help, so a file system or file kind that lacks it counts as
    // success; real write errors still come through.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ESPIPE ? 0 : error;
}

std::shared_ptr<HostFileSystem> HostFileSystem::standard()
{
    static const std::shared_ptr<HostFileSystem> fileSystem = std::make_shared<HostFileSystem>();
    return fileSystem;
}

dirent* HostFileSystem::readFolderEntry(__dirstream* folder)
{
    return ::readdir(folder);
}

} // namespace wendaro
