#pragma once

#include "core/identity/stored_security_context.h"

#include <stdexcept>

namespace wendaro {

// A failure of the cryptographic library while making a new identity.
class IdentityGenerationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The certificate's subject and issuer common name; the other name attributes are empty.
inline constexpr char kCertificateCommonName[] = "Wendaro";
inline constexpr int kCertificateValidityDays = 15330;

// Makes a new identity: a 2048-bit RSA key pair (exponent 65537), a certification request
// for the subject signed with SHA-256, and from it the self-signed X.509 v3 certificate
// with serial number 1 and no extensions, valid from now for 15330 days. Runs for a moment
// on the calling thread; throws IdentityGenerationError.
StoredSecurityContext generateSecurityContext();

} // namespace wendaro
