#include "transfers/api/reply_byte_stream.h"

#include "transfers/api/peer_call_events.h"

#include <QNetworkReply>

namespace wendaro {

ReplyByteStream::ReplyByteStream(std::unique_ptr<PeerCall> call, CancelTokenPtr cancel, qint64 gatherBytes)
    : m_call(std::move(call))
    , m_gatherBytes(std::min(gatherBytes, kReadBufferBytes / 2))
    , m_cancelLink(cancel, *m_call)
{
    if (QNetworkReply* reply = m_call->reply())
        reply->setReadBufferSize(kReadBufferBytes);
}

ReplyByteStream::~ReplyByteStream() = default;

QCoro::Task<std::optional<QByteArray>> ReplyByteStream::next()
{
    while (!m_closed) {
        QNetworkReply* reply = m_call->reply();
        if (m_call->failure() != PeerFailure::none)
            throw m_call->error();
        const qint64 available = reply ? reply->bytesAvailable() : 0;
        if (available > 0 && (available >= m_gatherBytes || m_call->isFinished())) {
            // Asking for more than is there empties the reply's buffer and goes on to ask the
            // reply itself, which is what tells the network thread that room was made: left
            // with a remainder, the reply would stop taking bytes once its buffer was full.
            co_return reply->read(available + 1);
        }
        if (m_call->isFinished())
            break;
        co_await nextCallEvent(*m_call);
    }
    co_return std::nullopt;
}

QCoro::Task<void> ReplyByteStream::close()
{
    if (!m_closed) {
        m_closed = true;
        if (!m_call->isFinished())
            m_call->cancel();
    }
    co_return;
}

} // namespace wendaro
