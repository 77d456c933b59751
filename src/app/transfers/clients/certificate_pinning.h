#pragma once

#include "core/identity/fingerprint.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace wendaro {

class CertificatePinStore;
class NetworkLogNotifier;
struct StoredSecurityContext;

// Records the certificate as observed for host and port, then accepts it when `expected`
// (the snapshot the request carries) is empty or holds its fingerprint.
bool verifyPeerCertificate(CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host,
    int port, const QList<Fingerprint>& expected);

// Same, with the store's current expectations for host and port.
bool verifyPeerCertificate(
    CertificatePinStore& pins, const QSslCertificate& certificate, const QString& host, int port);

// False only when a certificate was observed for host and port and the fingerprint text the
// peer states does not name it (a malformed text names none); that case is written to the
// network log, with the stated text as the peer sent it.
bool checkDtoFingerprint(CertificatePinStore& pins, NetworkLogNotifier& log, const QString& host, int port,
    const QString& statedFingerprint);

// No trusted roots and no chain verification (the fingerprint check replaces it); the
// device's own certificate and key go out as the client certificate.
QSslConfiguration createPinnedSslConfiguration(const StoredSecurityContext& identity);

} // namespace wendaro
