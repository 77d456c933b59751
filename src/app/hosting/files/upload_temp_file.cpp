#include "hosting/files/upload_temp_file.h"

#include "hosting/files/file_host_error.h"
#include "hosting/files/host_entry_resolution.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/os_error_map.h"

#include <cerrno>
#include <fcntl.h>
#include <QFileInfo>
#include <sys/stat.h>

namespace wendaro {

UploadTempFile::UploadTempFile(FileDescriptor file, std::shared_ptr<HostFileSystem> fileSystem, QString path)
    : m_file(std::move(file))
    , m_fileSystem(std::move(fileSystem))
    , m_path(std::move(path))
{
}

UploadTempFile UploadTempFile::open(
    const FileHostService& service, const QString& rootRealPath, const UploadTarget& target)
{
    const HostFolder folder = checkEntryTypeAndContainment(
        rootRealPath, normalizeRelativePath(target.parentPath), ExpectedKind::directory)
                                  .openAsFolder();
    const QString name = lastPathSegment(target.tempPath);
    if (!name.startsWith(QLatin1String(kTempUploadPrefix), Qt::CaseInsensitive)
        || QFileInfo(target.tempPath).path() != folder.path()) {
        throw FileHostError(QStringLiteral("session-invalid"));
    }
    FileDescriptor file(::openat(folder.fd(), HostFolder::encodeName(name).constData(),
        O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid()) {
        if (errno == ENOENT || errno == ELOOP) {
            throw FileHostError(QStringLiteral("session-invalid"));
        }
        throw mapOsError(FileSystemError::fromErrno(QStringLiteral("Cannot open file"), target.tempPath));
    }
    struct stat status { };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw FileHostError(QStringLiteral("session-invalid"));
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return UploadTempFile(std::move(file), service.fileSystem, target.tempPath);
}

void UploadTempFile::fail(int error, const QString& message)
{
    m_file.reset();
    throw mapOsError(FileSystemError(message, m_path, error));
}

void UploadTempFile::write(QByteArrayView chunk)
{
    if (!m_file.isValid()) {
        fail(EBADF, QStringLiteral("Write failed"));
    }
    if (const int error = m_fileSystem->write(m_file.get(), chunk.data(), chunk.size()); error != 0) {
        fail(error, QStringLiteral("Write failed"));
    }
}

void UploadTempFile::finish()
{
    if (!m_file.isValid()) {
        fail(EBADF, QStringLiteral("Write failed"));
    }
    if (const int error = m_fileSystem->sync(m_file.get()); error != 0) {
        fail(error, QStringLiteral("Flush failed"));
    }
    if (const int error = m_file.reset(); error != 0) {
        fail(error, QStringLiteral("Close failed"));
    }
}

} // namespace wendaro
