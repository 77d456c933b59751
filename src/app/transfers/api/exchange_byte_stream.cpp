/*
 * Turns a content exchange into a stream that is pulled piece by piece: next waits on the
 * exchange's progress signal until enough bytes are gathered or the exchange ends.
 */
#include "transfers/api/exchange_byte_stream.h"

#include <qcoro/qcorosignal.h>

namespace wendaro {

QCoro::Task<void> nextExchangeEvent(ContentExchange& exchange)
{
    // Tested first, as a finished exchange may give no further signal to wake the waiter.
    if (exchange.isFinished())
        co_return;
    co_await qCoro(&exchange, &ContentExchange::progressed);
}

ExchangeByteStream::ExchangeByteStream(std::unique_ptr<ContentExchange> exchange, CancelTokenPtr cancel)
    : m_exchange(std::move(exchange))
    , m_cancelLink(cancel, *m_exchange)
{
}

ExchangeByteStream::~ExchangeByteStream() = default;

QCoro::Task<std::optional<QByteArray>> ExchangeByteStream::next()
{
    while (!m_closed) {
        ContentExchange& exchange = *m_exchange;
        // Comes before the bytes are looked at, so a failed exchange throws even if part of the
        // body is still unread.
        if (exchange.failure() != PeerFailure::none)
            throw exchange.error();
        const qint64 available = exchange.bodyAvailable();
        if (available > 0 && (available >= ContentExchange::kGatherBytes || exchange.isFinished()))
            co_return exchange.takeBody();
        // Finished with nothing left to take is the normal end of the stream.
        if (exchange.isFinished())
            break;
        auto event = nextExchangeEvent(exchange);
        co_await event;
    }
    co_return std::nullopt;
}

QCoro::Task<void> ExchangeByteStream::close()
{
    if (!m_closed) {
        // Set before the cancel, so a next that wakes up because of it ends with no value instead
        // of throwing.
        m_closed = true;
        if (!m_exchange->isFinished())
            m_exchange->cancel();
    }
    co_return;
}

} // namespace wendaro
