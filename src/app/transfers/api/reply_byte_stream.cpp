#include "transfers/api/reply_byte_stream.h"

#include "transfers/api/peer_call_events.h"

#include <QNetworkReply>

namespace wendaro {

ReplyByteStream::ReplyByteStream(std::unique_ptr<PeerCall> call, CancelTokenPtr cancel)
    : m_call(std::move(call))
    , m_cancel(std::move(cancel))
{
    if (QNetworkReply* reply = m_call->reply())
        reply->setReadBufferSize(kReadBufferBytes);
    if (m_cancel) {
        PeerCall* target = m_call.get();
        m_cancelConnection = QObject::connect(
            m_cancel.get(), &CancelToken::canceled, target, [target] { target->cancel(); });
        if (m_cancel->isCanceled())
            target->cancel();
    }
}

ReplyByteStream::~ReplyByteStream()
{
    QObject::disconnect(m_cancelConnection);
}

QCoro::Task<std::optional<QByteArray>> ReplyByteStream::next()
{
    while (!m_closed) {
        QNetworkReply* reply = m_call->reply();
        if (m_call->failure() != PeerFailure::none)
            throw m_call->error();
        if (reply && reply->bytesAvailable() > 0)
            co_return reply->read(kChunkBytes);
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
