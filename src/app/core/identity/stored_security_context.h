#pragma once

#include "core/identity/fingerprint.h"
#include "core/records/record.h"

#include <QString>

namespace wendaro {

// The device identity: a 2048-bit RSA key pair and the self-signed certificate peers pin.
// The private key is a PKCS#1 RSAPrivateKey and the certificate an X.509 v3 certificate,
// each DER-encoded as one line of Base64; certificateHash is the SHA-1 of the certificate's
// DER as 40 lower-case hex digits, the device's fingerprint.
struct StoredSecurityContext {
    WENDARO_RECORD(StoredSecurityContext)
    QString privateKey;
    QString certificate;
    QString certificateHash;
    static auto fields()
    {
        return std::tuple { field("privateKey", &StoredSecurityContext::privateKey),
            field("certificate", &StoredSecurityContext::certificate),
            field("certificateHash", &StoredSecurityContext::certificateHash) };
    }

    // The stored text is checked when the identity is read (a malformed one is replaced with
    // a new identity), so this throws only for a context built by hand with a wrong one.
    Fingerprint fingerprint() const { return Fingerprint::parse(certificateHash); }

    // Printed records end up in logs, so the private key never appears in the text form.
    QString textForm() const
    {
        return QStringLiteral("StoredSecurityContext(privateKey: <redacted>, certificate: ") + certificate
            + QStringLiteral(", certificateHash: ") + certificateHash + QLatin1Char(')');
    }
};

} // namespace wendaro
