/*
 * Fingerprints certificate text by decoding its Base64 body to DER bytes and hashing those.
 */
#include "core/identity/certificate_fingerprint.h"

#include "core/identity/pem_text.h"

#include <QByteArray>

namespace wendaro {

Fingerprint certificateFingerprint(const QString& certificateText)
{
    // Without the abort flag Qt skips invalid characters, and damaged text would still yield a
    // fingerprint.
    const QByteArray::FromBase64Result der
        = QByteArray::fromBase64Encoding(pemBody(certificateText).toLatin1(),
            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!der) {
        throw CertificateFormatError("The certificate text is not valid Base64.");
    }
    return Fingerprint::ofDer(*der);
}

} // namespace wendaro
