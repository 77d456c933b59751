#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <stdexcept>

namespace wendaro {

// Key or certificate texts the TLS layer cannot use.
class TlsContextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the server's TLS layer presents: this device's private key and certificate chain.
struct ServerTlsContext {
    QSslKey privateKey;
    QList<QSslCertificate> certificateChain;

    // From the ASCII bytes of a PEM RSA private key and a PEM certificate chain. Throws
    // TlsContextError.
    static ServerTlsContext fromPem(const QByteArray& privateKeyPem, const QByteArray& certificateChainPem);
};

} // namespace wendaro
