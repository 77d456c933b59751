/*
 * Writes a download's name in two forms, one for clients that read only plain ASCII and one that
 * keeps every character: "é.txt" gives filename="_.txt" and filename*=UTF-8''%C3%A9.txt.
 */
#include "hosting/files/content_disposition.h"

namespace wendaro {

QString contentDisposition(const QString& name)
{
    QString fallback = name;
    for (QChar& c : fallback) {
        const char16_t unit = c.unicode();
        // A quote or backslash would break the quoted string, and a line break the header.
        if (unit < 0x20 || unit > 0x7e || unit == u'"' || unit == u'\\') {
            c = QLatin1Char('_');
        }
    }
    static const QByteArray unreserved("-_.!~*'()");
    QString encoded;
    for (const char byte : name.toUtf8()) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z') || (value >= '0' && value <= '9')
            || unreserved.contains(char(value))) {
            encoded += QLatin1Char(char(value));
        } else {
            // Padding keeps two digits for small bytes: 0x0A becomes "a", "0a", then %0A.
            encoded += QLatin1Char('%')
                + QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        }
    }
    return QStringLiteral("attachment; filename=\"") + fallback + QStringLiteral("\"; filename*=UTF-8''")
        + encoded;
}

} // namespace wendaro
