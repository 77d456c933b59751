#include "core/identity/certificate_fingerprint.h"
#include "core/identity/pem_text.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>

namespace wendaro {
namespace {

QString bodyOfLength(int length)
{
    QString body;
    for (int i = 0; i < length; ++i) {
        body += QLatin1Char("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64]);
    }
    return body;
}

TEST(PemText, CutsBodiesIntoLinesWithTheirOwnSeparators)
{
    const QString body = bodyOfLength(130);
    const QString lines
        = body.left(64) + QStringLiteral("%1") + body.mid(64, 64) + QStringLiteral("%1") + body.right(2);

    EXPECT_EQ(certificatePem(body),
        QStringLiteral("-----BEGIN CERTIFICATE-----\n") + lines.arg(QStringLiteral("\r\n"))
            + QStringLiteral("\n-----END CERTIFICATE-----"));
    EXPECT_EQ(rsaPrivateKeyPem(body),
        QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") + lines.arg(QStringLiteral("\n"))
            + QStringLiteral("\n-----END RSA PRIVATE KEY-----"));
    EXPECT_EQ(pemBody(certificatePem(body)), body);
    EXPECT_EQ(pemBody(rsaPrivateKeyPem(body)), body);
}

TEST(PemText, BodyDropsBoundariesBlankLinesAndLineBreaks)
{
    EXPECT_EQ(pemBody(QStringLiteral("-----BEGIN X-----\r\nAB\r\n\r\nCD\n-----END X-----\n")),
        QStringLiteral("ABCD"));
    EXPECT_EQ(pemBody(QStringLiteral("AB\nCD")), QStringLiteral("ABCD"));
    EXPECT_EQ(pemBody(QStringLiteral("ABCD")), QStringLiteral("ABCD"));
}

TEST(CertificateFingerprint, IsTheSameForEveryFormOfOneCertificate)
{
    const QByteArray der
        = QByteArrayLiteral("not really DER, but any bytes have a digest: 0123456789abcdefghij");
    const QString body = QString::fromLatin1(der.toBase64());
    const QString expected
        = QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex());
    ASSERT_EQ(expected.size(), 40);

    QString lfPem = certificatePem(body);
    lfPem.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString crlfPem = lfPem;
    crlfPem.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    for (const QString& form : { body, lfPem, crlfPem, certificatePem(body) }) {
        EXPECT_EQ(certificateFingerprint(form).toString(), expected) << form.toStdString();
    }
}

TEST(CertificateFingerprint, RefusesABodyThatIsNotBase64)
{
    for (const char* text :
        { "abc$def=", "-----BEGIN CERTIFICATE-----\nAB=C\n-----END CERTIFICATE-----", "Zm9vé" }) {
        EXPECT_THROW(certificateFingerprint(QString::fromUtf8(text)), CertificateFormatError) << text;
    }
}

} // namespace
} // namespace wendaro
