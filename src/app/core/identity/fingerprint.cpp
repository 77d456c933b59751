/*
 * Builds fingerprints from DER bytes, a certificate or hex text, each path ending in lower-case
 * hex so that equality can compare plain text. Certificates go through ofDer, while parse relies
 * on fromHex and turns its empty result into an exception.
 */
#include "core/identity/fingerprint.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QSslCertificate>

namespace wendaro {
namespace {

// A SHA-1 digest has 20 bytes, each written as two hex digits.
constexpr qsizetype kHexDigits = 40;

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

Fingerprint Fingerprint::ofDer(QByteArrayView der)
{
    return Fingerprint(QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex()));
}

std::optional<Fingerprint> Fingerprint::ofCertificate(const QSslCertificate& certificate)
{
    if (certificate.isNull()) {
        return std::nullopt;
    }
    return ofDer(certificate.toDer());
}

std::optional<Fingerprint> Fingerprint::fromHex(QStringView text)
{
    if (text.size() != kHexDigits || !std::all_of(text.begin(), text.end(), isHexDigit)) {
        return std::nullopt;
    }
    // toHex() writes lower case, so a stated "AB" must become "ab" to equal what ofDer gives.
    return Fingerprint(text.toString().toLower());
}

Fingerprint Fingerprint::parse(QStringView text)
{
    std::optional<Fingerprint> fingerprint = fromHex(text);
    if (!fingerprint) {
        throw FingerprintFormatError(
            "Not a certificate fingerprint (40 hexadecimal digits): " + text.toString().toStdString());
    }
    return std::move(*fingerprint);
}

} // namespace wendaro
