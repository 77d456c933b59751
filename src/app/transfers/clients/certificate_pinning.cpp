#include "transfers/clients/certificate_pinning.h"

#include "core/identity/pem_text.h"
#include "core/identity/stored_security_context.h"
#include "core/logging/network_log_notifier.h"
#include "transfers/clients/certificate_pin_store.h"

#include <QCryptographicHash>
#include <QSslKey>

namespace wendaro {

QString certificateSha1Hex(const QSslCertificate& certificate)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha1).toHex());
}

bool verifyPeerCertificate(CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host,
    int port, const QStringList& expected)
{
    const QString fingerprint = certificateSha1Hex(certificate);
    pins.recordObservedFingerprint(fingerprint, host, port);
    return expected.isEmpty() || expected.contains(fingerprint);
}

bool verifyPeerCertificate(
    CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host, int port)
{
    const QString fingerprint = certificateSha1Hex(certificate);
    pins.recordObservedFingerprint(fingerprint, host, port);
    return pins.acceptsPinnedFingerprint(fingerprint, host, port);
}

bool checkDtoFingerprint(CertificatePinStore& pins, NetworkLogNotifier& log, const QString& host, int port,
    const QString& statedFingerprint)
{
    const std::optional<QString> observed = pins.observedFingerprint(host, port);
    if (observed && *observed != statedFingerprint.toLower()) {
        log.addLog(QStringLiteral("[TCP] Certificate fingerprint mismatch from ") + host
            + QStringLiteral(": expected DTO ") + statedFingerprint + QStringLiteral(", observed TLS ")
            + *observed);
        return false;
    }
    return true;
}

QSslConfiguration createPinnedSslConfiguration(const StoredSecurityContext& identity)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({});
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setLocalCertificate(
        QSslCertificate(certificatePem(pemBody(identity.certificate)).toLatin1(), QSsl::Pem));
    config.setPrivateKey(QSslKey(
        rsaPrivateKeyPem(pemBody(identity.privateKey)).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    return config;
}

} // namespace wendaro
