/*
 * Ties a TLS peer to a certificate fingerprint instead of a certificate authority. The
 * configuration lets the handshake finish whatever certificate the peer shows, so the caller has
 * to run one of the verify functions before it sends a request. Both leave the fingerprint in the
 * pin store under host and port, where checkDtoFingerprint finds it later.
 */
#include "transfers/clients/certificate_pinning.h"

#include "core/identity/pem_text.h"
#include "core/identity/stored_security_context.h"
#include "core/logging/network_log_notifier.h"
#include "transfers/clients/certificate_pin_store.h"

#include <QSslKey>

namespace wendaro {

bool verifyPeerCertificate(CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host,
    int port, const QList<Fingerprint>& expected)
{
    const Fingerprint fingerprint = Fingerprint::ofDer(certificate.toDer());
    // Recorded before the verdict, so a rejected certificate is on record too and
    // checkDtoFingerprint compares against it.
    pins.recordObservedFingerprint(fingerprint, host, port);
    return expected.isEmpty() || expected.contains(fingerprint);
}

bool verifyPeerCertificate(
    CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host, int port)
{
    const Fingerprint fingerprint = Fingerprint::ofDer(certificate.toDer());
    pins.recordObservedFingerprint(fingerprint, host, port);
    return pins.acceptsPinnedFingerprint(fingerprint, host, port);
}

bool checkDtoFingerprint(CertificatePinStore& pins, NetworkLogNotifier& log, const QString& host, int port,
    const QString& statedFingerprint)
{
    const std::optional<Fingerprint> observed = pins.observedFingerprint(host, port);
    if (observed && !statesFingerprint(statedFingerprint, *observed)) {
        log.addLog(QStringLiteral("[TCP] Certificate fingerprint mismatch from ") + host
            + QStringLiteral(": expected DTO ") + statedFingerprint + QStringLiteral(", observed TLS ")
            + observed->toString());
        return false;
    }
    return true;
}

QSslConfiguration createPinnedSslConfiguration(const StoredSecurityContext& identity)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({});
    // With no roots set, chain verification would fail the handshake. The server still sends its
    // certificate in this mode, so peerCertificate() has something to fingerprint.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setLocalCertificate(
        QSslCertificate(certificatePem(pemBody(identity.certificate)).toLatin1(), QSsl::Pem));
    config.setPrivateKey(QSslKey(
        rsaPrivateKeyPem(pemBody(identity.privateKey)).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    return config;
}

} // namespace wendaro
