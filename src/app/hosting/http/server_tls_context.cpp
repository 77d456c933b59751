/*
 * Builds the server's TLS identity from PEM text, throwing TlsContextError when the key or the
 * first certificate cannot be read.
 */
#include "hosting/http/server_tls_context.h"

namespace wendaro {

ServerTlsContext ServerTlsContext::fromPem(
    const QByteArray& privateKeyPem, const QByteArray& certificateChainPem)
{
    ServerTlsContext context;
    context.privateKey = QSslKey(privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (context.privateKey.isNull()) {
        throw TlsContextError("The server's private key could not be read");
    }
    context.certificateChain = QSslCertificate::fromData(certificateChainPem, QSsl::Pem);
    // Unreadable text can give an empty list, so that is tested before first(), which needs an
    // element.
    if (context.certificateChain.isEmpty() || context.certificateChain.first().isNull()) {
        throw TlsContextError("The server's certificate could not be read");
    }
    return context;
}

} // namespace wendaro
