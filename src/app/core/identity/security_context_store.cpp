#include "core/identity/security_context_store.h"

#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/logging/logger.h"
#include "core/persistence/preferences_store.h"

#include <optional>
#include <QSslCertificate>
#include <QSslKey>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("Identity"));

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
    // A damaged fingerprint names no certificate a peer could pin.
    if (!privateKey || !certificate || !fingerprint || !Fingerprint::fromHex(*fingerprint)) {
        return std::nullopt;
    }
    return StoredSecurityContext { std::move(*privateKey), std::move(*certificate), std::move(*fingerprint) };
}

// The fingerprint of the stored certificate when the stored key and certificate are both
// usable for TLS; none otherwise.
std::optional<Fingerprint> usableCertificate(const QString& privateKey, const QString& certificate)
{
    const QByteArray der
        = QByteArray::fromBase64(pemBody(certificate).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QSslCertificate parsed(der, QSsl::Der);
    const QSslKey key(rsaPrivateKeyPem(pemBody(privateKey)).toLatin1(), QSsl::Rsa);
    if (der.isEmpty() || parsed.isNull() || key.isNull()) {
        return std::nullopt;
    }
    return Fingerprint::ofDer(der);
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
    const std::optional<QString> privateKey = readText(store, kPrivateKeyPreference);
    const std::optional<QString> certificate = readText(store, kCertificatePreference);
    const bool anyStored = store.contains(QString::fromLatin1(kPrivateKeyPreference))
        || store.contains(QString::fromLatin1(kCertificatePreference));
    if (privateKey && certificate) {
        if (const std::optional<Fingerprint> computed = usableCertificate(*privateKey, *certificate)) {
            const std::optional<QString> stored = readText(store, kFingerprintPreference);
            if (stored && Fingerprint::fromHex(*stored) == computed) {
                co_return StoredSecurityContext { *privateKey, *certificate, *stored };
            }
            // The certificate is what peers pinned; only its stored name was lost.
            kLog.warning(
                QStringLiteral("The stored fingerprint is absent or does not name the certificate; it "
                               "was computed again from the certificate"));
            const QString hash = computed->toString();
            co_await store.writeString(QString::fromLatin1(kFingerprintPreference), hash);
            co_return StoredSecurityContext { *privateKey, *certificate, hash };
        }
    }
    if (anyStored) {
        kLog.warning(QStringLiteral("The stored device identity is absent or unreadable in part; a new one "
                                    "replaces it, and devices paired with the old one must pair again"));
    }
    const StoredSecurityContext created = generateSecurityContext();
    co_await store.writeString(QString::fromLatin1(kPrivateKeyPreference), created.privateKey);
    co_await store.writeString(QString::fromLatin1(kCertificatePreference), created.certificate);
    co_await store.writeString(QString::fromLatin1(kFingerprintPreference), created.certificateHash);
    co_return created;
}

} // namespace wendaro
