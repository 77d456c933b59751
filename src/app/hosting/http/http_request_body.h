#pragma once

#include <optional>
#include <QByteArray>
#include <qcoro/qcorotask.h>
#include <QList>
#include <stdexcept>

namespace wendaro {

// A request body that could not be received: the connection dropped or timed out before
// its end, or its framing (chunked encoding) is malformed.
class RequestBodyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of one request, read once from its start. Chunks arrive as the consumer asks for
// them, so a consumer that writes each chunk before asking for the next holds the sender
// back (the connection reads from the network only for a pending read).
class HttpRequestBody {
public:
    virtual ~HttpRequestBody() = default;

    // The next chunk (never empty), or nothing at the end of the body and after close().
    // Throws RequestBodyError.
    virtual QCoro::Task<std::optional<QByteArray>> readChunk() = 0;
    // Ends the reading: a pending readChunk() returns nothing, the rest is discarded. When
    // the body was not read to its end, the connection closes after the answer.
    virtual void close() = 0;
    // Whether every byte of the body has been read.
    virtual bool isComplete() const = 0;

    // The rest of the body when it has at most maxBytes; nothing as soon as it has more
    // (reading stops there and leaves the rest unread). Over a connection the body must arrive
    // whole within HttpServerLimits::limitedBodyTimeout, however slowly its bytes come: past
    // it the connection closes and this throws RequestBodyError.
    virtual QCoro::Task<std::optional<QByteArray>> readAll(qint64 maxBytes);
};

// A body held in memory, given as its chunks: a request built in code.
class MemoryRequestBody : public HttpRequestBody {
public:
    explicit MemoryRequestBody(QList<QByteArray> chunks = {});

    QCoro::Task<std::optional<QByteArray>> readChunk() override;
    void close() override;
    bool isComplete() const override { return m_chunks.isEmpty(); }

private:
    QList<QByteArray> m_chunks;
    bool m_closed = false;
};

} // namespace wendaro
