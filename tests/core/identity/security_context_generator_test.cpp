#include "core/identity/certificate_fingerprint.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace wendaro {
namespace {

const StoredSecurityContext& sharedIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

QString writeDer(const QTemporaryDir& folder, const QString& name, const QString& body)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromBase64(body.toLatin1()));
    return path;
}

// Runs the openssl command line tool; answers its standard output, failing the test when
// the tool refuses the input.
QString openssl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(SecurityContextGenerator, MakesACertificateTheOpensslToolReads)
{
    const StoredSecurityContext& identity = sharedIdentity();
    QTemporaryDir folder(testing::testRoot() + QStringLiteral("/openssl-XXXXXX"));
    const QString certificatePath = writeDer(folder, QStringLiteral("cert.der"), identity.certificate);

    const QString text = openssl({ QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
        QStringLiteral("-in"), certificatePath, QStringLiteral("-noout"), QStringLiteral("-text") });
    EXPECT_TRUE(text.contains(QStringLiteral("Version: 3 (0x2)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Serial Number: 1 (0x1)")));
    EXPECT_EQ(text.count(QStringLiteral("Signature Algorithm: sha256WithRSAEncryption")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Public-Key: (2048 bit)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exponent: 65537 (0x10001)")));
    EXPECT_FALSE(text.contains(QStringLiteral("X509v3 extensions")));

    const QString names = openssl({ QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
        QStringLiteral("-in"), certificatePath, QStringLiteral("-noout"), QStringLiteral("-subject"),
        QStringLiteral("-issuer"), QStringLiteral("-nameopt"), QStringLiteral("compat") });
    EXPECT_EQ(
        names, QStringLiteral("subject=/CN=Wendaro/O=/OU=/L=/ST=/C=\nissuer=/CN=Wendaro/O=/OU=/L=/ST=/C=\n"));

    const QString fingerprint = openssl({ QStringLiteral("x509"), QStringLiteral("-inform"),
        QStringLiteral("DER"), QStringLiteral("-in"), certificatePath, QStringLiteral("-noout"),
        QStringLiteral("-fingerprint"), QStringLiteral("-sha1") });
    QString expected = fingerprint.section(QLatin1Char('='), 1).trimmed().remove(QLatin1Char(':')).toLower();
    EXPECT_EQ(identity.certificateHash, expected);
    EXPECT_EQ(certificateFingerprint(identity.certificate).toString(), expected);
}

TEST(SecurityContextGenerator, MakesAPkcs1KeyThatBelongsToTheCertificate)
{
    const StoredSecurityContext& identity = sharedIdentity();
    QTemporaryDir folder(testing::testRoot() + QStringLiteral("/openssl-XXXXXX"));
    const QString keyPath = writeDer(folder, QStringLiteral("key.der"), identity.privateKey);
    const QString certificatePath = writeDer(folder, QStringLiteral("cert.der"), identity.certificate);

    // The "traditional" RSA structure: only a PKCS#1 key reads with -inform DER as RSA.
    const QString keyModulus = openssl(
        { QStringLiteral("rsa"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
            keyPath, QStringLiteral("-check"), QStringLiteral("-noout"), QStringLiteral("-modulus") });
    EXPECT_TRUE(keyModulus.contains(QStringLiteral("RSA key ok"))) << keyModulus.toStdString();
    const QString certificateModulus
        = openssl({ QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
            QStringLiteral("-in"), certificatePath, QStringLiteral("-noout"), QStringLiteral("-modulus") });
    EXPECT_TRUE(keyModulus.contains(certificateModulus.trimmed()));

    const QByteArray pkcs1Marker = QByteArrayLiteral("RSA PRIVATE KEY");
    EXPECT_TRUE(rsaPrivateKeyPem(identity.privateKey).toLatin1().contains(pkcs1Marker));
    EXPECT_FALSE(QSslKey(rsaPrivateKeyPem(identity.privateKey).toUtf8(), QSsl::Rsa, QSsl::Pem).isNull());
}

TEST(SecurityContextGenerator, CertificateIsValidFromNowFor15330Days)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const StoredSecurityContext identity = generateSecurityContext();
    const QSslCertificate certificate(certificatePem(identity.certificate).toUtf8(), QSsl::Pem);
    ASSERT_FALSE(certificate.isNull());

    EXPECT_GE(certificate.effectiveDate(), before);
    EXPECT_LE(certificate.effectiveDate(), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(certificate.effectiveDate().secsTo(certificate.expiryDate()), qint64(15330) * 24 * 3600);
    EXPECT_EQ(
        certificate.subjectInfo(QSslCertificate::CommonName), QStringList { QStringLiteral("Wendaro") });
    EXPECT_TRUE(certificate.isSelfSigned());

    // Every identity is new: another key, another certificate, another fingerprint.
    EXPECT_NE(identity.privateKey, sharedIdentity().privateKey);
    EXPECT_NE(identity.certificateHash, sharedIdentity().certificateHash);
    EXPECT_FALSE(identity.privateKey.contains(QLatin1Char('\n')));
    EXPECT_FALSE(identity.certificate.contains(QLatin1Char('\n')));
}

TEST(StoredSecurityContext, TextFormLeavesThePrivateKeyOut)
{
    const StoredSecurityContext identity { QStringLiteral("S3CRETKEY"), QStringLiteral("CERTBODY"),
        QStringLiteral("ab12") };
    EXPECT_EQ(toText(identity),
        QStringLiteral(
            "StoredSecurityContext(privateKey: <redacted>, certificate: CERTBODY, certificateHash: ab12)"));
    EXPECT_EQ(toJsonText(identity),
        QByteArrayLiteral(R"({"privateKey":"S3CRETKEY","certificate":"CERTBODY","certificateHash":"ab12"})"));
    EXPECT_EQ(fromJsonText<StoredSecurityContext>(toJsonText(identity)), identity);
}

} // namespace
} // namespace wendaro
