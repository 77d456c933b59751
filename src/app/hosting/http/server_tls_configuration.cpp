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
    // without this every connection's TLS context is handed the system's trust store.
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
    // No suite above uses finite-field Diffie-Hellman; without this every context would
    // decode the default group anew.
    configuration.setDiffieHellmanParameters(QSslDiffieHellmanParameters());
    // A session could never be resumed: the tickets' key and the session cache belong to the
    // connection's own context, gone with it. So no ticket is offered, in either version.
    configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    issueNoSessionTickets();
    return configuration;
}

} // namespace wendaro
