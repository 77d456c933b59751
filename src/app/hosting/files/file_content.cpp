/*
 * Opens a file of a root for download. The path is resolved while the root access is held, the
 * file is opened as file work on the root's lane, and descriptor and access then pass to a
 * FileContentReader. From there the reader ends the access; after a failure on the way,
 * openFileForRead does so itself.
 */
#include "hosting/files/file_content.h"

#include "core/async/file_work.h"
#include "core/files/mime_type.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

#include <fcntl.h>
#include <QCoro/QCoroFuture>
#include <sys/stat.h>

namespace wendaro {

namespace {

// Opens the name relative to its parent's descriptor and takes kind and size from the opened
// descriptor, so that they describe the very file that will be read, even if the entry was
// replaced after it was resolved.
FileDescriptor openForReading(const HostEntry& file, EntryStatus& status)
{
    // Non-blocking, so that an entry swapped for a pipe since the check cannot hang the open.
    FileDescriptor fd(::openat(file.parent.fd(), HostFolder::encodeName(file.name).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) {
        // O_NOFOLLOW makes a link in the last place fail with ELOOP, so a link counts as
        // unavailable, just like a missing entry.
        if (errno == ELOOP || errno == ENOENT) {
            throw FileHostError(FileErrorCode::entryUnavailable);
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), file.path);
    }
    struct stat opened { };
    if (::fstat(fd.get(), &opened) != 0) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot read file status"), file.path);
    }
    status = EntryStatus::fromStat(opened);
    if (status.type != EntryType::file) {
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

QCoro::Task<FileContent> openFileForRead(FileHostService service, QString rootId, QString relativePath)
{
    service.lane = rootFileLane(rootId);
    const SharedRoot root = findRoot(service, rootId);
    RootAccess access = co_await detail::openRootAccessOf(service, root);
    // A catch block cannot contain co_await, so the exception is kept here and thrown again after
    // the release.
    std::exception_ptr failure;
    try {
        const QString path = normalizeRelativePath(relativePath, false);
        const HostEntry file = co_await resolveEntry(service, ExpectedKind::file, path, access.realPath);
        // The descriptor travels in a shared_ptr because FileDescriptor can only be moved, while
        // the pair stays copyable.
        QFuture<std::pair<std::shared_ptr<FileDescriptor>, EntryStatus>> opening
            = runFileWork(service.lane, [file] {
                  EntryStatus status;
                  auto fd = std::make_shared<FileDescriptor>(openForReading(file, status));
                  return std::pair(fd, status);
              });
        auto [opened, status] = co_await opening;
        FileDescriptor fd = std::move(*opened);
        FileContent content;
        content.size = status.sizeBytes;
        content.mimeType
            = mimeTypeForFileName(file.name).value_or(QStringLiteral("application/octet-stream"));
        content.content
            = std::make_unique<FileContentReader>(std::move(fd), status.sizeBytes, access, file.path);
        co_return std::move(content);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await detail::releaseRootAccess(access);
    std::rethrow_exception(failure);
}

} // namespace wendaro
