#include "core/identity/security_context_store.h"

#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/logging/logger.h"
#include "core/paired/favorite_devices_storage.h"
#include "core/persistence/preferences_store.h"

#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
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

// Whether the key is the private half of the certificate's public key (both DER).
bool keyMatchesCertificate(const QByteArray& keyDer, const QByteArray& certificateDer)
{
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(keyDer.constData());
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &keyBytes, long(keyDer.size())), EVP_PKEY_free);
    const auto* certificateBytes = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &certificateBytes, long(certificateDer.size())), X509_free);
    const bool matches = key && certificate && X509_check_private_key(certificate.get(), key.get()) == 1;
    ERR_clear_error();
    return matches;
}

// The fingerprint of the certificate when the key and the certificate (Base64 bodies) are one
// pair that the TLS layer loads as the server gives them to it; none otherwise.
std::optional<Fingerprint> usablePair(const QString& keyBody, const QString& certificateBody)
{
    const QByteArray certificateDer
        = QByteArray::fromBase64(certificateBody.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray keyDer
        = QByteArray::fromBase64(keyBody.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QList<QSslCertificate> chain
        = QSslCertificate::fromData(certificatePem(certificateBody).toLatin1(), QSsl::Pem);
    const QSslKey key(rsaPrivateKeyPem(keyBody).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (certificateDer.isEmpty() || chain.isEmpty() || chain.first().isNull() || key.isNull()
        || !keyMatchesCertificate(keyDer, certificateDer)) {
        return std::nullopt;
    }
    return Fingerprint::ofDer(certificateDer);
}

// Whether devices may have pinned the stored identity: the paired devices' list holds
// something, or something this version cannot read.
bool mayHavePairedDevices(const PreferencesStore& store)
{
    try {
        const std::optional<QStringList> devices
            = store.readStringList(QString::fromLatin1(kFavoriteDevicesKey));
        return devices && !devices->isEmpty();
    } catch (const PreferenceTypeError&) {
        return true;
    }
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
    const QString keyName = QString::fromLatin1(kPrivateKeyPreference);
    const QString certificateName = QString::fromLatin1(kCertificatePreference);
    const QString fingerprintName = QString::fromLatin1(kFingerprintPreference);
    const std::optional<QString> privateKey = readText(store, kPrivateKeyPreference);
    const std::optional<QString> certificate = readText(store, kCertificatePreference);
    if (privateKey && certificate) {
        // The server takes the bodies: a PEM text stored whole is the same key or certificate.
        const QString keyBody = pemBody(*privateKey);
        const QString certificateBody = pemBody(*certificate);
        if (const std::optional<Fingerprint> computed = usablePair(keyBody, certificateBody)) {
            if (keyBody != *privateKey || certificateBody != *certificate) {
                kLog.warning(
                    QStringLiteral("The stored key or certificate was stored as PEM text; it is kept as "
                                   "the Base64 body the server reads"));
                auto rewriting
                    = store.writeTogether({ { keyName, keyBody }, { certificateName, certificateBody } });
                co_await rewriting;
            }
            const std::optional<QString> stored = readText(store, kFingerprintPreference);
            if (stored && Fingerprint::fromHex(*stored) == computed) {
                co_return StoredSecurityContext { keyBody, certificateBody, *stored };
            }
            // The certificate is what peers pinned; only its stored name was lost.
            kLog.warning(
                QStringLiteral("The stored fingerprint is absent or does not name the certificate; it "
                               "was computed again from the certificate"));
            const QString hash = computed->toString();
            co_await store.writeString(fingerprintName, hash);
            co_return StoredSecurityContext { keyBody, certificateBody, hash };
        }
    }
    if (store.contains(keyName) || store.contains(certificateName)) {
        // The old key is the only way back to the pairings made with it: it is kept, whatever it holds.
        auto keeping = store.keepRescueCopy({ keyName, certificateName, fingerprintName });
        const QString copy = co_await keeping;
        if (mayHavePairedDevices(store)) {
            kLog.warning(
                QStringLiteral("The stored device identity is absent, unreadable or not one key pair "
                               "in part; it was kept as ")
                + copy
                + QStringLiteral(
                    ", and a new one replaces it: devices paired with the old one must pair again"));
        } else {
            // An earlier version stored the key and the certificate one after the other, so a
            // first start that ended between them left a key alone.
            kLog.info(QStringLiteral("The stored device identity was incomplete and no device is paired; it "
                                     "was kept as ")
                + copy + QStringLiteral(", and a new one replaces it"));
        }
    }
    const StoredSecurityContext created = generateSecurityContext();
    auto storing = store.writeTogether({ { keyName, created.privateKey },
        { certificateName, created.certificate }, { fingerprintName, created.certificateHash } });
    co_await storing;
    co_return created;
}

} // namespace wendaro
