#pragma once

#include "core/files/pull_stream.h"

#include <memory>
#include <QString>

class QFile;

namespace wendaro {

// The bytes of a local file in chunks, each read on the file-work pool. The file is
// opened at the first pull; a file that cannot be opened or read fails the pull.
class LocalFileByteStream : public ByteStream {
public:
    static constexpr qint64 kChunkBytes = 256 * 1024;

    explicit LocalFileByteStream(QString path);
    ~LocalFileByteStream() override;

    QCoro::Task<std::optional<QByteArray>> next() override;
    QCoro::Task<void> close() override;

private:
    QString m_path;
    std::shared_ptr<QFile> m_file;
    bool m_ended = false;
};

} // namespace wendaro
