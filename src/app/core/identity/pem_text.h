#pragma once

#include <QString>

namespace wendaro {

// The Base64 body of a PEM text on one line: boundary lines and line breaks dropped. A bare
// body comes back unchanged apart from its line breaks.
QString pemBody(const QString& pemText);

// The PEM texts that the TLS layer takes, rebuilt from a stored Base64 body: 64-character
// lines joined by CR LF for the certificate and by LF for the PKCS#1 RSA private key, with
// no line break after the closing boundary line.
QString certificatePem(const QString& body);
QString rsaPrivateKeyPem(const QString& body);

} // namespace wendaro
