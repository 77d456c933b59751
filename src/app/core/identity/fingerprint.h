#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <stdexcept>

class QSslCertificate;

namespace wendaro {

// A hex text that does not name a certificate: not 40 hexadecimal digits.
class FingerprintFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The name of a certificate: the SHA-1 of its DER bytes. Peers state it in either letter
// case, so it is kept in one form (40 lower-case hex digits, no separators: the text that
// announcements, stores and the network log carry) and two values are equal exactly when
// they name the same certificate. There is no empty value: "no certificate" is an empty
// std::optional, which never equals a fingerprint.
class Fingerprint {
public:
    static Fingerprint ofDer(QByteArrayView der);
    // None for a null certificate (a peer that presented none).
    static std::optional<Fingerprint> ofCertificate(const QSslCertificate& certificate);
    // 40 hexadecimal digits in either case; anything else (separators included) is none.
    static std::optional<Fingerprint> fromHex(QStringView text);
    // Same, for texts that must be well formed: throws FingerprintFormatError.
    static Fingerprint parse(QStringView text);

    const QString& toString() const { return m_hex; }

    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    // By text, so that sorted lists print in a stable order.
    friend bool operator<(const Fingerprint& a, const Fingerprint& b) { return a.m_hex < b.m_hex; }

private:
    explicit Fingerprint(QString lowerHex)
        : m_hex(std::move(lowerHex))
    {
    }

    QString m_hex;
};

inline size_t qHash(const Fingerprint& fingerprint, size_t seed = 0) noexcept
{
    return qHash(fingerprint.toString(), seed);
}

// Whether a fingerprint text that a peer or a record states names this certificate; a
// malformed text names none.
inline bool statesFingerprint(QStringView statedText, const Fingerprint& fingerprint)
{
    return Fingerprint::fromHex(statedText) == fingerprint;
}

} // namespace wendaro

template <> struct std::hash<wendaro::Fingerprint> {
    size_t operator()(const wendaro::Fingerprint& fingerprint) const noexcept
    {
        return wendaro::qHash(fingerprint);
    }
};
