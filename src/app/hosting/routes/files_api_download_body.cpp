#include "hosting/routes/files_api_download_body.h"

#include <stdexcept>

namespace wendaro {

namespace {

// The connection drains each chunk before asking for the next; measured on loopback,
// 128 KiB chunks keep TLS throughput up where 1 MiB chunks cut it several times over.
constexpr qint64 kDownloadChunkBytes = 128 * 1024;

} // namespace

FilesApiDownloadBody::FilesApiDownloadBody(std::unique_ptr<FileContentReader> reader, std::function<void()> onComplete)
    : m_reader(std::move(reader))
    , m_onComplete(std::move(onComplete))
{
}

QCoro::Task<std::optional<QByteArray>> FilesApiDownloadBody::next()
{
    // The reader answers -1 once its size is used up, so its end is asked for first.
    if (m_reader->atEnd()) {
        co_return std::nullopt;
    }
    QByteArray chunk(kDownloadChunkBytes, Qt::Uninitialized);
    const qint64 read = m_reader->read(chunk.data(), chunk.size());
    if (read <= 0) {
        throw std::runtime_error(("Reading the download failed: " + m_reader->errorString()).toStdString());
    }
    chunk.truncate(read);
    co_return chunk;
}

void FilesApiDownloadBody::finish(bool completed)
{
    const bool whole = completed && m_reader->isComplete();
    m_reader->close();
    if (auto onComplete = std::exchange(m_onComplete, {}); onComplete && whole) {
        onComplete();
    }
}

} // namespace wendaro
