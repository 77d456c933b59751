#pragma once

#include "core/identity/stored_security_context.h"

#include <QCoro/QCoroTask>
#include <stdexcept>

namespace wendaro {

class PreferencesStore;

inline constexpr char kPrivateKeyPreference[] = "key";
inline constexpr char kCertificatePreference[] = "cert";
inline constexpr char kFingerprintPreference[] = "fingerprint";

// The store lacks one of the identity's keys (or holds one that is not a text).
class MissingSecurityContextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The identity stored under "key", "cert" and "fingerprint"; throws
// MissingSecurityContextError when any of them is absent (or unusable, as below).
StoredSecurityContext readSecurityContext(const PreferencesStore& store);

// The start-up step that gives a store its identity. A key and certificate that are one pair
// the server can load stay (stored as PEM texts, they are stored again as their bodies): a
// fingerprint that is absent, damaged or not the certificate's own is computed again from
// the certificate and stored (a warning says so). Only when the key or the certificate is
// absent or unusable (another kind, not Base64, not a certificate or RSA key, or a key that
// is not the certificate's) does a new identity replace all three, written together in one
// change of the file; the old ones are first kept in a rescue copy beside the preferences
// file, unless the store held neither, and the log names it: a warning that paired devices
// must pair again when any is paired, else a note. Answers the identity the store holds
// afterwards. A generation failure, or a rescue copy that cannot be written, stores nothing
// and passes to the caller.
QCoro::Task<StoredSecurityContext> ensureSecurityContext(PreferencesStore& store);

} // namespace wendaro
