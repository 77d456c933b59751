#include "transfers/clients/peer_call.h"

#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/certificate_pinning.h"

#include <limits>
#include <QSslConfiguration>

namespace wendaro {

PeerCall::PeerCall(
    QNetworkReply* reply, QList<Fingerprint> expected, PeerTimeouts timeouts, CertificatePinStore& pins)
    : m_reply(reply)
    , m_expected(std::move(expected))
    , m_timeouts(timeouts)
    , m_pins(pins)
{
    m_timers.wire(
        this, [this](PeerFailure failure, const QString& message) { fail(failure, message); },
        [this] { return readerIsBehind(); }, [this] { restartReceiveTimer(); });

    connect(reply, &QNetworkReply::encrypted, this, &PeerCall::onEncrypted);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (m_timers.connect.isActive()) {
            m_timers.connect.stop();
            checkCarrierCertificate();
        }
        // For a streamed body the network layer's total is what the device had ready so
        // far; only the declared length tells when the body is out.
        const qint64 length = declaredBodyLength();
        if (length >= 0 ? sent >= length && sent > 0 : total > 0 && sent >= total) {
            onRequestSent();
            return;
        }
        if (!m_bodySent && !m_timers.send.isActive() && m_failure == PeerFailure::none
            && m_timeouts.sendMs > 0)
            startSendTimer();
    });
    // The network layer reports this once the head is out, before a streamed body: only a
    // request without body bytes is sent by then.
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        if (!hasBody() || declaredBodyLength() == 0)
            onRequestSent();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        checkCarrierCertificate();
        restartReceiveTimer();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { restartReceiveTimer(); });
    connect(reply, &QNetworkReply::finished, this, &PeerCall::onFinished);
    // A request on a kept-alive connection never connects; until a new connection starts,
    // the wait for a free connection and for the answer is a receive wait.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
        m_timers.receive.stop();
        m_timers.send.stop();
        m_timers.connect.start(m_timeouts.connectMs);
    });
    // The answer is waited for once the request is out. While a body goes out, however long
    // it takes, only the send time-out applies; a request without one is out at once.
    if (hasBody()) {
        if (m_timeouts.sendMs > 0)
            startSendTimer();
    } else if (m_timeouts.receiveMs > 0) {
        m_timers.receive.start(m_timeouts.receiveMs);
    }
}

void PeerCall::onRequestSent()
{
    if (m_bodySent)
        return;
    m_bodySent = true;
    m_timers.connect.stop();
    m_timers.send.stop();
    restartReceiveTimer();
}

qint64 PeerCall::declaredBodyLength() const
{
    if (!m_reply)
        return -1;
    const QVariant length = m_reply->request().header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

bool PeerCall::hasBody() const
{
    return m_reply && m_reply->request().attribute(QNetworkRequest::User).toBool();
}

// With a bounded read buffer the network layer hands the answer over in blocks and often
// stops short of the limit, keeping the rest on its side until we read: any unread byte
// means the wait is ours. An unbounded reader may read only at the end, so
// there the bytes that came say nothing about the peer.
bool PeerCall::readerIsBehind() const
{
    if (!m_reply)
        return false;
    return m_reply->readBufferSize() > 0 && m_reply->bytesAvailable() > 0;
}

PeerCall::~PeerCall()
{
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

int PeerCall::statusCode() const
{
    if (!m_reply)
        return -1;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

PeerHttpError PeerCall::error() const
{
    return PeerHttpError(
        m_failure, m_message, m_failure == PeerFailure::status ? statusCode() : -1, m_errorBody);
}

void PeerCall::cancel()
{
    fail(PeerFailure::canceled, QStringLiteral("Canceled"));
}

bool PeerCall::certificateAccepted(const QSslCertificate& certificate)
{
    if (!m_reply)
        return false;
    const QUrl url = m_reply->url();
    return verifyPeerCertificate(m_pins, certificate, url.host(), url.port(), m_expected);
}

// Runs before any byte of the request is written: the reply's encrypted() handler is
// called while the HTTP layer waits, so an abort here keeps the request off the wire.
void PeerCall::onEncrypted()
{
    m_timers.connect.stop();
    m_carrierChecked = true;
    if (!certificateAccepted(m_reply->sslConfiguration().peerCertificate())) {
        fail(PeerFailure::pinRejected,
            QStringLiteral("Certificate of the peer does not match the paired one"));
        return;
    }
    if (!hasBody())
        restartReceiveTimer(); // a request without a body goes out at once
    else if (!m_bodySent && m_timeouts.sendMs > 0)
        startSendTimer();
}

// A reused connection skips the handshake and encrypted(). Its certificate was checked when
// it was set up for a request with the same expectations (they are part of the connection's
// pool key), so this second look only guards against a pool that mixed them up.
void PeerCall::checkCarrierCertificate()
{
    if (m_carrierChecked || !m_reply || m_failure != PeerFailure::none)
        return;
    const QSslCertificate certificate = m_reply->sslConfiguration().peerCertificate();
    if (certificate.isNull())
        return;
    m_carrierChecked = true;
    if (!certificateAccepted(certificate))
        fail(PeerFailure::pinRejected,
            QStringLiteral("Certificate of the peer does not match the paired one"));
}

void PeerCall::startSendTimer()
{
    m_timers.startSend(m_timeouts.sendMs);
}

void PeerCall::restartReceiveTimer()
{
    if (m_failure == PeerFailure::none && !m_finished && m_timeouts.receiveMs > 0
        && !m_timers.connect.isActive() && !m_timers.send.isActive())
        m_timers.receive.start(m_timeouts.receiveMs);
}

void PeerCall::fail(PeerFailure failure, const QString& message)
{
    if (m_finished || m_failure != PeerFailure::none)
        return;
    m_failure = failure;
    m_message = message;
    m_timers.stopAll();
    if (m_reply && !m_reply->isFinished())
        m_reply->abort(); // emits finished(), which ends the call
    else
        onFinished();
}

void PeerCall::onFinished()
{
    if (m_finished)
        return;
    m_timers.stopAll();
    if (m_failure == PeerFailure::none && m_reply) {
        checkCarrierCertificate();
        if (m_failure != PeerFailure::none)
            return; // the abort above finished the call
        const int status = statusCode();
        if (status >= 200 && status <= 299) {
            // success; the body stays in the reply for the reader
        } else if (status > 0) {
            m_failure = PeerFailure::status;
            m_message = QStringLiteral("HTTP status %1").arg(status);
            m_errorBody = m_reply->readAll();
        } else if (m_reply->error() == QNetworkReply::OperationCanceledError) {
            m_failure = PeerFailure::canceled;
            m_message = QStringLiteral("Canceled");
        } else {
            m_failure = PeerFailure::connection;
            m_message = m_reply->errorString();
        }
    }
    m_finished = true;
    Q_EMIT finished();
}

} // namespace wendaro
