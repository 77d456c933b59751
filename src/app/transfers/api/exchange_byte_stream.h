#pragma once

#include "core/files/cancel_token.h"
#include "core/files/pull_stream.h"
#include "transfers/api/cancel_link.h"
#include "transfers/clients/content_exchange.h"

#include <memory>

namespace wendaro {

// The body of a successful content answer as it streams in, in pieces of at least
// ContentExchange::kGatherBytes until the last. A failure while reading (a receive time-out,
// a cancel, a cut connection) is thrown as the client's PeerHttpError. The exchange holds
// at most about kBodyBufferBytes unread, so a fast host waits for a slow reader instead of
// filling memory.
class ExchangeByteStream : public ByteStream {
public:
    // Takes an exchange whose 2xx head is in; the token, when given, aborts it.
    ExchangeByteStream(std::unique_ptr<ContentExchange> exchange, CancelTokenPtr cancel);
    ~ExchangeByteStream() override;

    QCoro::Task<std::optional<QByteArray>> next() override;
    QCoro::Task<void> close() override;

private:
    std::unique_ptr<ContentExchange> m_exchange;
    CancelLink<ContentExchange> m_cancelLink;
    bool m_closed = false;
};

// Completes at the exchange's next progress, or at once when it has ended.
QCoro::Task<void> nextExchangeEvent(ContentExchange& exchange);

} // namespace wendaro
