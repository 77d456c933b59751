#include "hosting/http/server_tls_configuration.h"

#include "hosting/http/session_ticket_policy.h"

#include <QSslCipher>
#include <QSslDiffieHellmanParameters>
#include <QSslSocket>

namespace wendaro {

namespace {

// In order of preference; the TLS 1.3 suites are all AEAD.
constexpr const char* kCipherNames[] = {
    "TLS_AES_128_GCM_SHA256",
    "TLS_AES_256_GCM_SHA384",
    "TLS_CHACHA20_POLY1305_SHA256",
    "ECDHE-ECDSA-AES128-GCM-SHA256",
    "ECDHE-RSA-AES128-GCM-SHA256",
    "ECDHE-ECDSA-AES256-GCM-SHA384",
    "ECDHE-RSA-AES256-GCM-SHA384",
    "ECDHE-ECDSA-CHACHA20-POLY1305",
    "ECDHE-RSA-CHACHA20-POLY1305",
};

} // namespace

QSslConfiguration serverSslConfiguration(const ServerTlsContext& tls)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPrivateKey(tls.privateKey);
    configuration.setLocalCertificateChain(tls.certificateChain);
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    // Client certificates are pinned by fingerprint, never checked against authorities:
    // without this the server's TLS context is handed the system's trust store.
    configuration.setCaCertificates({});
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    QList<QSslCipher> ciphers;
    for (const char* name : kCipherNames) {
        const QSslCipher cipher(QString::fromLatin1(name));
        if (!cipher.isNull()) {
            ciphers.append(cipher);
        }
    }
    configuration.setCiphers(ciphers);
    // No suite above uses finite-field Diffie-Hellman; without this the context would
    // decode the default group.
    configuration.setDiffieHellmanParameters(QSslDiffieHellmanParameters());
    // No session is resumed: every connection shows its client certificate in a full
    // handshake. So no ticket is offered, in either version, and no connection's session is
    // kept in the context the connections share for the next one.
    configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    issueNoSessionTickets();
    return configuration;
}

} // namespace wendaro
