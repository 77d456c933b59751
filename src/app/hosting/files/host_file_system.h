#pragma once

#include <memory>
#include <QByteArray>

struct __dirstream;
struct dirent;

namespace wendaro {

// The calls through which host file operations change the file system, each relative to an
// open folder and never following a link in the last component. Each answers 0 or the errno
// of the failure. Tests replace it to make one step fail, or one folder read stall.
class HostFileSystem {
public:
    virtual ~HostFileSystem() = default;

    virtual int makeFolder(int folderFd, const QByteArray& name);
    // noReplace fails with EEXIST when something is at the target; where the file system
    // cannot tell that atomically it is tested just before the rename.
    virtual int rename(
        int fromFolderFd, const QByteArray& from, int toFolderFd, const QByteArray& to, bool noReplace);
    virtual int link(int folderFd, const QByteArray& from, const QByteArray& to);
    virtual int remove(int folderFd, const QByteArray& name, bool isFolder);
    // Creates an empty file that did not exist; answers the descriptor or -errno.
    virtual int createExclusive(int folderFd, const QByteArray& name);
    // Writes all bytes.
    virtual int write(int fd, const char* data, qint64 size);
    virtual int sync(int fd);
    // Starts writing a range of a file's data to the disk, or with `wait` waits until it is
    // written; metadata and durability stay with sync. Where a file system cannot do this,
    // nothing happens.
    virtual int writeOut(int fd, qint64 offset, qint64 length, bool wait);
    // The next entry of an open folder, as readdir gives it (null at the end or on failure,
    // with errno set).
    virtual dirent* readFolderEntry(__dirstream* folder);

    static std::shared_ptr<HostFileSystem> standard();
};

} // namespace wendaro
