#include "core/identity/fingerprint.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSslCertificate>
#include <unordered_set>

namespace wendaro {
namespace {

const QString kLower = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d");

TEST(Fingerprint, ReadsFortyHexDigitsOfEitherCaseAndPrintsThemInLowerCase)
{
    struct Case {
        QString text;
        std::optional<QString> printed;
    };
    const Case cases[] = {
        { kLower, kLower },
        { kLower.toUpper(), kLower },
        { QStringLiteral("0A1b2C3d4E5f60718293a4B5c6D7e8F90a1B2c3D"), kLower },
        { kLower.left(39), std::nullopt },
        { kLower + QLatin1Char('0'), std::nullopt },
        { QString(), std::nullopt },
        { kLower.left(39) + QLatin1Char('g'), std::nullopt },
        { kLower.left(38) + QStringLiteral("é0"), std::nullopt },
        // The colon-separated form of certificate tools is not the form peers exchange.
        { QStringLiteral("0a:1b:2c:3d:4e:5f:60:71:82:93:a4:b5:c6:d7:e8:f9:0a:1b:2c:3d"), std::nullopt },
        { QStringLiteral(" ") + kLower.left(39), std::nullopt },
        { kLower.left(20) + QStringLiteral(" ") + kLower.mid(21), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<Fingerprint> read = Fingerprint::fromHex(c.text);
        ASSERT_EQ(read.has_value(), c.printed.has_value());
        if (read) {
            EXPECT_EQ(read->toString(), *c.printed);
            EXPECT_EQ(Fingerprint::parse(c.text), *read);
        } else {
            EXPECT_THROW(Fingerprint::parse(c.text), FingerprintFormatError);
        }
    }
}

TEST(Fingerprint, OfDerIsTheSha1OfTheBytes)
{
    const QByteArray der = QByteArrayLiteral("\x30\x82\x01\x0a any bytes");
    const Fingerprint fingerprint = Fingerprint::ofDer(der);
    EXPECT_EQ(fingerprint.toString(),
        QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(Fingerprint::fromHex(fingerprint.toString().toUpper()), fingerprint);
    EXPECT_NE(Fingerprint::ofDer(der + 'x'), fingerprint);
    EXPECT_EQ(Fingerprint::ofCertificate(QSslCertificate()), std::nullopt);
}

TEST(Fingerprint, CasesOfOneCertificateAreOneKey)
{
    const Fingerprint lower = Fingerprint::parse(kLower);
    const Fingerprint upper = Fingerprint::parse(kLower.toUpper());
    const Fingerprint other = Fingerprint::parse(QString(40, QLatin1Char('f')));
    EXPECT_EQ(lower, upper);
    EXPECT_NE(lower, other);
    EXPECT_LT(lower, other);

    QHash<Fingerprint, int> byQt { { lower, 1 } };
    byQt.insert(upper, 2);
    byQt.insert(other, 3);
    EXPECT_EQ(byQt.size(), 2);
    EXPECT_EQ(byQt.value(lower), 2);
    EXPECT_EQ((QSet<Fingerprint> { lower, upper, other }).size(), 2);
    EXPECT_EQ((std::unordered_set<Fingerprint> { lower, upper, other }).size(), 2u);
}

TEST(Fingerprint, AStatedTextNamesTheCertificateOnlyWhenWellFormed)
{
    const Fingerprint fingerprint = Fingerprint::parse(kLower);
    EXPECT_TRUE(statesFingerprint(kLower.toUpper(), fingerprint));
    EXPECT_FALSE(statesFingerprint(kLower.left(39), fingerprint));
    EXPECT_FALSE(statesFingerprint(QString(), fingerprint));
    EXPECT_FALSE(statesFingerprint(QString(40, QLatin1Char('f')), fingerprint));
}

} // namespace
} // namespace wendaro
