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

// The start-up step that gives a store its identity: when any of the three keys is absent,
// a new identity replaces all three, written in the order key, cert, fingerprint (a value
// of another kind, or a fingerprint that is not 40 hex digits, counts as absent, since it
// cannot be used either). Answers the identity
// the store holds afterwards. A generation failure stores nothing and passes to the caller.
QCoro::Task<StoredSecurityContext> ensureSecurityContext(PreferencesStore& store);

} // namespace wendaro
