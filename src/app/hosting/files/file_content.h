#pragma once

#include "hosting/files/file_content_reader.h"
#include "hosting/files/file_host_service.h"

#include <memory>
#include <QCoro/QCoroTask>

namespace wendaro {

// A file opened for download: its size when it was opened, its MIME type and its bytes.
struct FileContent {
    qint64 size = 0;
    QString mimeType;
    std::unique_ptr<FileContentReader> content;
};

// Opens an existing file of a root for reading from its first byte to its end. Path
// failures are FileHostError; a file that cannot be read fails with FileSystemError.
QCoro::Task<FileContent> openFileForRead(FileHostService service, QString rootId, QString relativePath);

} // namespace wendaro
