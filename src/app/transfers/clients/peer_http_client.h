#pragma once

#include "transfers/clients/content_connection_pool.h"
#include "transfers/clients/content_exchange.h"
#include "transfers/clients/peer_call.h"
#include "transfers/clients/peer_request.h"

#include <memory>
#include <qcoro/qcorotask.h>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

namespace wendaro {

class CertificatePinStore;

// One long-lived HTTPS client for peers: its own connection pool (6 per host, idle
// connections closed after 15 s), no redirects, and the certificate check of PeerCall on
// every request. Connections are pooled per address, port and expected fingerprints, so a
// request never rides on a connection that was accepted for another expectation.
class PeerHttpClient {
public:
    static constexpr int kIdleConnectionSeconds = 15;

    PeerHttpClient(PeerTimeouts timeouts, QSslConfiguration ssl, CertificatePinStore& pins);

    const PeerTimeouts& timeouts() const { return m_timeouts; }

    // Starts the request; the answer streams into call->reply(). Throws PeerHttpError
    // (pinMissing) when the request requires a pin and none is expected.
    std::unique_ptr<PeerCall> start(const PeerRequest& request);

    // Sends the request and answers the whole body of a 2xx answer; anything else throws
    // PeerHttpError.
    QCoro::Task<QByteArray> send(PeerRequest request);

    // Starts a content request (a file's body in either direction) on a connection of the
    // content exchange, with the same pinning and time-outs; `body`, when given, goes out as
    // exactly bodySize bytes. Throws PeerHttpError (pinMissing) as start() does.
    std::unique_ptr<ContentExchange> startContent(
        const PeerRequest& request, std::unique_ptr<ByteStream> body = {}, qint64 bodySize = 0);

private:
    QList<Fingerprint> expectedFor(const PeerRequest& request) const;

    PeerTimeouts m_timeouts;
    QSslConfiguration m_ssl;
    CertificatePinStore& m_pins;
    QNetworkAccessManager m_manager;
    ContentConnectionPool m_contentConnections;
};

} // namespace wendaro
