#pragma once

#include "core/identity/fingerprint.h"

#include <QString>
#include <stdexcept>

namespace wendaro {

// A certificate text whose body is not valid standard Base64.
class CertificateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fingerprint of a certificate given as PEM text or as a bare Base64 body.
Fingerprint certificateFingerprint(const QString& certificateText);

// Whether two stated fingerprint texts (records, a peer's answer) name one certificate: hex
// digits compare without regard to case.
inline bool sameFingerprint(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace wendaro
