/*
 * Proves that two freshly generated identities can open an encrypted connection to each other,
 * with each side seeing the other's certificate. Each identity's PEM texts become an SSL
 * configuration, one for a local server and one for a client socket in the same thread, and the
 * event loop is spun until both ends report encryption. The fingerprints of the certificates
 * received are then compared with the hashes stored in the identities.
 */
#include "core/identity/certificate_fingerprint.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace wendaro {
namespace {

// What the server and the HTTP clients give the TLS layer: the PEM texts as UTF-8 bytes.
QSslConfiguration configurationFor(const StoredSecurityContext& identity)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(
        QSslCertificate(certificatePem(identity.certificate).toUtf8(), QSsl::Pem));
    configuration.setPrivateKey(
        QSslKey(rsaPrivateKeyPem(identity.privateKey).toUtf8(), QSsl::Rsa, QSsl::Pem));
    // Peers are self-signed and pinned by fingerprint, not verified against a chain.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    return configuration;
}

QString fingerprintOf(const QSslCertificate& certificate)
{
    // PEM is base64 of the DER bytes, so the certificate Qt received is brought back to that text
    // before hashing. Base64 is plain ASCII, so fromLatin1 loses nothing.
    return certificateFingerprint(QString::fromLatin1(certificate.toDer().toBase64())).toString();
}

TEST(IdentityTls, TwoGeneratedIdentitiesCompleteAMutualHandshake)
{
    const StoredSecurityContext serverIdentity = generateSecurityContext();
    const StoredSecurityContext clientIdentity = generateSecurityContext();

    QSslServer server;
    server.setSslConfiguration(configurationFor(serverIdentity));
    QString serverError;
    QObject::connect(&server, &QSslServer::errorOccurred,
        [&](QSslSocket*, QAbstractSocket::SocketError) { serverError = QStringLiteral("socket error"); });
    QObject::connect(&server, &QSslServer::sslErrors,
        [&](QSslSocket*, const QList<QSslError>& errors) { serverError = errors.value(0).errorString(); });
    // Port 0 lets the system pick a free port, which the client reads from serverPort(); the
    // server must therefore listen before the client connects.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    // The accepted socket belongs to the server, so the pointer only watches it and turns null if
    // the socket is deleted; the wait below tests it before use.
    QPointer<QSslSocket> accepted;
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable,
        [&] { accepted = qobject_cast<QSslSocket*>(server.nextPendingConnection()); });

    QSslSocket client;
    client.setSslConfiguration(configurationFor(clientIdentity));
    QString clientError;
    QObject::connect(&client, &QSslSocket::sslErrors,
        [&](const QList<QSslError>& errors) { clientError = errors.value(0).errorString(); });
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());

    ASSERT_TRUE(testing::spinUntil([&] {
        return client.isEncrypted() && accepted && accepted->isEncrypted();
    })) << "client: "
        << clientError.toStdString() << client.errorString().toStdString()
        << " server: " << serverError.toStdString();

    EXPECT_EQ(fingerprintOf(client.peerCertificate()), serverIdentity.certificateHash);
    // QueryPeer asks for a certificate but does not insist on one, so encryption alone would not
    // show that the client sent its own; this comparison does.
    EXPECT_EQ(fingerprintOf(accepted->peerCertificate()), clientIdentity.certificateHash);
    client.disconnectFromHost();
}

} // namespace
} // namespace wendaro
