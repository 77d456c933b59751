#include "transfers/clients/peer_http_client.h"

#include "transfers/clients/certificate_pin_store.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkProxy>

namespace wendaro {

PeerHttpClient::PeerHttpClient(PeerTimeouts timeouts, QSslConfiguration ssl, CertificatePinStore& pins)
    : m_timeouts(timeouts)
    , m_ssl(std::move(ssl))
    , m_pins(pins)
{
    // The pool key carries the expectations (see start()); no server name goes out for them.
    m_ssl.setSslOption(QSsl::SslOptionDisableServerNameIndication, true);
    // Peers are on the local network, reached directly: a proxy the desktop names for the
    // internet would refuse them or see where they are.
    m_manager.setProxy(QNetworkProxy::NoProxy);
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager.setAutoDeleteReplies(false);
}

QList<Fingerprint> PeerHttpClient::expectedFor(const PeerRequest& request) const
{
    const QString host = request.url.host();
    const int port = request.url.port(443);
    QList<Fingerprint> expected = request.expectedFingerprint
        ? QList<Fingerprint> { *request.expectedFingerprint }
        : m_pins.expectedFingerprints(host, port);
    if (request.requirePin && expected.isEmpty())
        throw PeerHttpError(PeerFailure::pinMissing,
            QStringLiteral("No certificate fingerprint is known for ") + pinCacheKey(host, port));
    return expected;
}

std::unique_ptr<ContentExchange> PeerHttpClient::startContent(
    const PeerRequest& request, std::unique_ptr<ByteStream> body, qint64 bodySize)
{
    ContentExchange::Setup setup;
    setup.expected = expectedFor(request);
    setup.request = request;
    setup.timeouts = m_timeouts;
    setup.ssl = m_ssl;
    setup.body = std::move(body);
    setup.bodySize = bodySize;
    return std::make_unique<ContentExchange>(std::move(setup), m_contentConnections, m_pins);
}

std::unique_ptr<PeerCall> PeerHttpClient::start(const PeerRequest& request)
{
    QList<Fingerprint> expected = expectedFor(request);

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.rawHeaders)
        networkRequest.setRawHeader(name, value);
    networkRequest.setSslConfiguration(m_ssl);
    // Qt pools connections by scheme, host, port and peer verify name; verification itself
    // is off, so the name only separates the pools of different expectations.
    networkRequest.setPeerVerifyName(
        expected.isEmpty() ? QStringLiteral("any") : joinedFingerprints(expected, QLatin1Char('.')));
    networkRequest.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(
        QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleConnectionSeconds);
    networkRequest.setTransferTimeout(0);
    const bool hasBody = request.bodyDevice || !request.body.isEmpty();
    networkRequest.setAttribute(QNetworkRequest::User, hasBody);
    if (hasBody && !request.contentType.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (request.bodyDevice && request.bodySize >= 0) {
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.bodySize);
        // Without this the network layer reads the whole device into memory before the
        // first byte goes out; with a known length it pulls as the socket drains.
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }

    QNetworkReply* reply = request.bodyDevice
        ? m_manager.sendCustomRequest(networkRequest, request.method, request.bodyDevice)
        : m_manager.sendCustomRequest(networkRequest, request.method, request.body);
    return std::make_unique<PeerCall>(reply, std::move(expected), m_timeouts, m_pins);
}

QCoro::Task<QByteArray> PeerHttpClient::send(PeerRequest request)
{
    std::unique_ptr<PeerCall> call = start(request);
    if (!call->isFinished())
        co_await qCoro(call.get(), &PeerCall::finished);
    if (call->failure() != PeerFailure::none)
        throw call->error();
    co_return call->reply()->readAll();
}

} // namespace wendaro
