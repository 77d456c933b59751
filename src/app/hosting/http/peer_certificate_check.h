#pragma once

#include "hosting/http/http_request.h"

#include <QString>

namespace wendaro {

// Whether the request came over a connection whose client presented the certificate with
// this fingerprint (compared without regard to case). A request without a client
// certificate never passes. The pairing checks call this with the paired device's
// fingerprint, so that knowing a pairId is not enough to act as that device.
inline bool presentsCertificate(const HttpRequest& request, const QString& expectedFingerprint)
{
    const QString& presented = request.peerCertificateFingerprint();
    return !presented.isEmpty() && !expectedFingerprint.isEmpty()
        && presented.compare(expectedFingerprint, Qt::CaseInsensitive) == 0;
}

} // namespace wendaro
