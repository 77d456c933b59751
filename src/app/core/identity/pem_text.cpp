/*
 * Cuts a Base64 body into 64-character lines between PEM boundary lines, and recovers the body by
 * joining the lines that are not boundaries.
 */
#include "core/identity/pem_text.h"

#include <QStringList>

namespace wendaro {
namespace {

QString pemText(const QString& body, const QString& label, const QString& lineSeparator)
{
    constexpr qsizetype kLineLength = 64;
    QStringList lines;
    // A body of 130 characters gives lines of 64, 64 and 2, because mid() stops at the end.
    for (qsizetype start = 0; start < body.size(); start += kLineLength) {
        lines.append(body.mid(start, kLineLength));
    }
    return QStringLiteral("-----BEGIN ") + label + QStringLiteral("-----\n") + lines.join(lineSeparator)
        + QStringLiteral("\n-----END ") + label + QStringLiteral("-----");
}

} // namespace

QString pemBody(const QString& pemText)
{
    QString normalized = pemText;
    // Without this, splitting at LF would leave a CR in the body.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString body;
    for (const QString& line : normalized.split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QStringLiteral("-----"))) {
            body += line;
        }
    }
    return body;
}

QString certificatePem(const QString& body)
{
    return pemText(body, QStringLiteral("CERTIFICATE"), QStringLiteral("\r\n"));
}

QString rsaPrivateKeyPem(const QString& body)
{
    return pemText(body, QStringLiteral("RSA PRIVATE KEY"), QStringLiteral("\n"));
}

} // namespace wendaro
