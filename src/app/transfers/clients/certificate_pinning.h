#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace wendaro {

class CertificatePinStore;
class NetworkLogNotifier;
struct StoredSecurityContext;

// The SHA-1 of the certificate's DER bytes as 40 lower-case hex digits.
QString certificateSha1Hex(const QSslCertificate& certificate);

// Records the certificate as observed for host and port, then accepts it when `expected`
// (the snapshot the request carries) is empty or holds its fingerprint.
bool verifyPeerCertificate(CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host,
    int port, const QStringList& expected);

// Same, with the store's current expectations for host and port.
bool verifyPeerCertificate(
    CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host, int port);

// False only when a certificate was observed for host and port and its fingerprint differs
// from the one the peer states; that case is written to the network log.
bool checkDtoFingerprint(CertificatePinStore& pins, NetworkLogNotifier& log, const QString& host, int port,
    const QString& statedFingerprint);

// No trusted roots and no chain verification (the fingerprint check replaces it); the
// device's own certificate and key go out as the client certificate.
QSslConfiguration createPinnedSslConfiguration(const StoredSecurityContext& identity);

} // namespace wendaro
