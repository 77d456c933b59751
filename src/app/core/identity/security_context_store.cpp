#include "core/identity/security_context_store.h"

#include "core/identity/security_context_generator.h"
#include "core/persistence/preferences_store.h"

#include <optional>

namespace wendaro {
namespace {

std::optional<QString> readText(const PreferencesStore& store, const char* key)
{
    try {
        return store.readString(QString::fromLatin1(key));
    } catch (const PreferenceTypeError&) {
        return std::nullopt;
    }
}

std::optional<StoredSecurityContext> storedContext(const PreferencesStore& store)
{
    std::optional<QString> privateKey = readText(store, kPrivateKeyPreference);
    std::optional<QString> certificate = readText(store, kCertificatePreference);
    std::optional<QString> fingerprint = readText(store, kFingerprintPreference);
    // A damaged fingerprint names no certificate a peer could pin: like a missing one, it
    // makes the whole identity new.
    if (!privateKey || !certificate || !fingerprint || !Fingerprint::fromHex(*fingerprint)) {
        return std::nullopt;
    }
    return StoredSecurityContext { std::move(*privateKey), std::move(*certificate), std::move(*fingerprint) };
}

} // namespace

StoredSecurityContext readSecurityContext(const PreferencesStore& store)
{
    std::optional<StoredSecurityContext> context = storedContext(store);
    if (!context) {
        throw MissingSecurityContextError("The device identity is missing from the preferences.");
    }
    return std::move(*context);
}

QCoro::Task<StoredSecurityContext> ensureSecurityContext(PreferencesStore& store)
{
    if (std::optional<StoredSecurityContext> existing = storedContext(store)) {
        co_return std::move(*existing);
    }
    const StoredSecurityContext created = generateSecurityContext();
    co_await store.writeString(QString::fromLatin1(kPrivateKeyPreference), created.privateKey);
    co_await store.writeString(QString::fromLatin1(kCertificatePreference), created.certificate);
    co_await store.writeString(QString::fromLatin1(kFingerprintPreference), created.certificateHash);
    co_return created;
}

} // namespace wendaro
