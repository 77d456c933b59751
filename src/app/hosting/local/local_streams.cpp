/*
 * Adapts the host's tree walk and file reader to streams the browser pulls from, one item per
 * next(), with nullopt as the end.
 */
#include "hosting/local/local_streams.h"

#include "hosting/files/file_host_error.h"

namespace wendaro {

TreeWalkStream::TreeWalkStream(std::unique_ptr<TreeWalk> walk)
    : m_walk(std::move(walk))
{
}

QCoro::Task<std::optional<FileEntryDto>> TreeWalkStream::next()
{
    co_return co_await m_walk->next();
}

QCoro::Task<void> TreeWalkStream::close()
{
    co_await m_walk->close();
}

ContentReaderStream::ContentReaderStream(std::unique_ptr<FileContentReader> reader, CancelTokenPtr cancel)
    : m_reader(std::move(reader))
    , m_cancel(std::move(cancel))
{
}

QCoro::Task<std::optional<QByteArray>> ContentReaderStream::next()
{
    // Tested before the cancel, so a file read to its end is not reported as canceled. After a
    // failure or close() the reader is closed, and further calls just report the end.
    if (!m_reader->isOpen() || m_reader->atEnd()) {
        co_return std::nullopt;
    }
    if (isCanceled(m_cancel)) {
        m_reader->close();
        throw FileHostError(FileErrorCode::canceled);
    }
    const QByteArray chunk = m_reader->read(kChunkSize);
    // The end was ruled out above, so an empty chunk counts as a failed read.
    if (m_reader->hasFailed() || chunk.isEmpty()) {
        m_reader->close();
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    co_return chunk;
}

QCoro::Task<void> ContentReaderStream::close()
{
    m_reader->close();
    co_return;
}

} // namespace wendaro
