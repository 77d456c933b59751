#pragma once

#include "hosting/files/file_descriptor.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/upload_target.h"

#include <QByteArrayView>

namespace wendaro {

// The temporary file of an upload opened for writing its bytes. It is reached through the
// target folder's descriptors from the root, so a folder swapped for a link since the
// preparation cannot lead the bytes outside the root. Write failures throw FileHostError by
// the OS error table ("insufficient-space" for a full disk, ...).
class UploadTempFile {
public:
    // Truncates the file. "session-invalid" when it is gone or is not the receiver's own;
    // the path errors of the folder as usual.
    static UploadTempFile open(
        const FileHostService& service, const QString& rootRealPath, const UploadTarget& target);

    UploadTempFile(UploadTempFile&&) noexcept = default;
    UploadTempFile& operator=(UploadTempFile&&) noexcept = default;

    void write(QByteArrayView chunk);
    // Flushes the data to the disk and closes the file.
    void finish();
    // Closes the file, ignoring any failure.
    void close() { m_file.reset(); }
    bool isOpen() const { return m_file.isValid(); }

private:
    UploadTempFile(FileDescriptor file, std::shared_ptr<HostFileSystem> fileSystem, QString path);
    [[noreturn]] void fail(int error, const QString& message);

    FileDescriptor m_file;
    std::shared_ptr<HostFileSystem> m_fileSystem;
    QString m_path;
};

} // namespace wendaro
