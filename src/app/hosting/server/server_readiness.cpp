/*
 * Checks that a freshly started HTTPS server really answers, by sending it an info request over
 * loopback until the expected reply comes or the attempts run out. The waiting coroutine builds
 * the address once and runs one probe after another, where each probe gives back a failure text or
 * nothing, and the last text ends up in the exception. Trust rests on the certificate's
 * fingerprint, which is compared during the TLS handshake.
 */
#include "hosting/server/server_readiness.h"

#include "core/identity/fingerprint.h"

#include <memory>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace wendaro {

namespace {

// A reply without a usable peer certificate yields no fingerprint and counts as a mismatch.
bool presentsFingerprint(const QNetworkReply& reply, const QString& fingerprint)
{
    const std::optional<Fingerprint> presented
        = Fingerprint::ofCertificate(reply.sslConfiguration().peerCertificate());
    return presented && statesFingerprint(fingerprint, *presented);
}

// One attempt; the failure text, or nothing when the server answered 412.
QCoro::Task<std::optional<QString>> probeOnce(const QUrl& url, const QString& fingerprint)
{
    // The coroutine resumes inside the reply's finished signal, so neither the manager nor
    // the reply may be destroyed synchronously when it ends: both go through deleteLater.
    auto* client = new QNetworkAccessManager;
    // Qt makes the manager the reply's parent, so deleting the manager later deletes the reply
    // too.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> clientGuard(
        client, [](QNetworkAccessManager* manager) { manager->deleteLater(); });
    QNetworkRequest request(url);
    // Ends an attempt on a connection that stays silent. If all 20 attempts stall without a byte,
    // the wait lasts about 20 × 500 + 19 × 50 = 10,950 ms.
    request.setTransferTimeout(int(kReadinessAttemptTimeout.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* const reply = client->get(request);
    // Shared with the handlers, which may outlive this frame until the reply is deleted.
    const auto wrongCertificate = std::make_shared<bool>(false);
    // If the errors are not ignored here, Qt fails the request by itself; the flag keeps the
    // reason for the failure text.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
        [raw = reply, fingerprint, wrongCertificate](const QList<QSslError>&) {
            // The certificate is self-signed: its fingerprint is the whole check.
            if (presentsFingerprint(*raw, fingerprint)) {
                raw->ignoreSslErrors();
            } else {
                *wrongCertificate = true;
            }
        });
    // Qt emits sslErrors only when it finds something to object to, so a certificate it accepts is
    // compared here instead.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [raw = reply, fingerprint, wrongCertificate] {
        if (!presentsFingerprint(*raw, fingerprint)) {
            *wrongCertificate = true;
            raw->abort();
        }
    });
    co_await reply;
    reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<QString> failure;
    // Tested first, because an aborted request has no status and its error string would not name
    // the certificate.
    if (*wrongCertificate) {
        failure = QStringLiteral("The server presented a certificate with another fingerprint");
    } else if (status.isValid()) {
        // Qt reports a 412 as a network error as well, so the status decides here and not the
        // reply's error.
        if (status.toInt() != 412) {
            failure
                = QStringLiteral("Unexpected HTTPS readiness response: ") + QString::number(status.toInt());
        }
    } else {
        // Without a status no HTTP answer arrived, for example on a refused connection or a
        // timeout.
        failure = reply->errorString();
    }
    co_return failure;
}

} // namespace

QUrl readinessProbeUrl(quint16 port, const QString& fingerprint)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/zelcor/remote/info"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("deviceId"), fingerprint);
    url.setQuery(query);
    return url;
}

// The fingerprint is taken by value because it is needed after each suspension; the server is read
// once, before the first one.
QCoro::Task<> waitUntilServerReady(QString fingerprint, const HttpServer& server)
{
    const QUrl url = readinessProbeUrl(server.port(), fingerprint);
    QString lastFailure;
    for (int attempt = 1; attempt <= kReadinessAttempts; ++attempt) {
        const std::optional<QString> failure = co_await probeOnce(url, fingerprint);
        if (!failure) {
            co_return;
        }
        lastFailure = *failure;
        if (attempt < kReadinessAttempts) {
            co_await QCoro::sleepFor(kReadinessPause);
        }
    }
    throw ServerNotReadyError(QStringLiteral("HTTPS server did not become ready: ") + lastFailure, url);
}

} // namespace wendaro
