/*
 * Collects a body chunk by chunk up to a size limit, and hands out an in-memory body's chunks in
 * order.
 */
#include "hosting/http/http_request_body.h"

namespace wendaro {

QCoro::Task<std::optional<QByteArray>> HttpRequestBody::readAll(qint64 maxBytes)
{
    QByteArray all;
    for (;;) {
        const std::optional<QByteArray> chunk = co_await readChunk();
        if (!chunk) {
            co_return all;
        }
        // With maxBytes 10, chunks of 6 and 4 pass; 6 and 5 give nothing, the second already
        // taken.
        if (all.size() + chunk->size() > maxBytes) {
            co_return std::nullopt;
        }
        all.append(*chunk);
    }
}

MemoryRequestBody::MemoryRequestBody(QList<QByteArray> chunks)
{
    for (QByteArray& chunk : chunks) {
        // An empty chunk would keep isComplete() false with no bytes left.
        if (!chunk.isEmpty()) {
            m_chunks.append(std::move(chunk));
        }
    }
}

QCoro::Task<std::optional<QByteArray>> MemoryRequestBody::readChunk()
{
    if (m_closed || m_chunks.isEmpty()) {
        co_return std::nullopt;
    }
    co_return m_chunks.takeFirst();
}

void MemoryRequestBody::close()
{
    m_closed = true;
}

} // namespace wendaro
