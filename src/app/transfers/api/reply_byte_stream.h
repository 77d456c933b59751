#pragma once

#include "core/files/cancel_token.h"
#include "core/files/pull_stream.h"
#include "transfers/api/cancel_link.h"
#include "transfers/clients/peer_call.h"

#include <memory>

namespace wendaro {

// The body of a successful answer as it streams in. A failure while reading (a receive
// time-out, a cancel, a cut connection) is thrown as the client's PeerHttpError. The
// reply's buffer is bounded, so a fast host waits for a slow reader instead of filling
// memory.
class ReplyByteStream : public ByteStream {
public:
    static constexpr qint64 kReadBufferBytes = 1 << 20;
    // What a large body gathers before it is handed on.
    static constexpr qint64 kChunkBytes = 256 * 1024;

    // Takes a call whose 2xx headers are in; the token, when given, aborts it. What came in
    // is handed on once at least gatherBytes are there (or the answer ended): the network layer
    // delivers a body in small pieces, and a large body passed on piece by piece costs more
    // in the steps after this than in the network. An answer read as it comes, such as a
    // stream of events, gathers nothing.
    ReplyByteStream(std::unique_ptr<PeerCall> call, CancelTokenPtr cancel, qint64 gatherBytes = 0);
    ~ReplyByteStream() override;

    QCoro::Task<std::optional<QByteArray>> next() override;
    QCoro::Task<void> close() override;

    PeerCall& call() const { return *m_call; }

private:
    std::unique_ptr<PeerCall> m_call;
    qint64 m_gatherBytes;
    CancelLink<PeerCall> m_cancelLink;
    bool m_closed = false;
};

} // namespace wendaro
