/*
 * Tests when the server's end of a TLS connection gives up its buffers, and that it still carries
 * data afterwards. The fixture accepts a loopback connection as a bare descriptor, wraps it in a
 * QSslSocket and waits until both ends are encrypted and the server has nothing left to send. The
 * tests then put bytes in one stage or another of that socket and check whether
 * dropIdleSocketBuffers agrees to act.
 */
#include "hosting/http/idle_socket_buffers.h"
#include "hosting/http/server_tls_configuration.h"
#include "http_server_fixture.h"

#include <memory>
#include <QTcpServer>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// Keeps the descriptor of the connection it accepts, for a TLS socket to take.
class DescriptorListener : public QTcpServer {
public:
    // Valid descriptors start at 0, so -1 means nothing has been accepted yet; SetUp waits on
    // that.
    qintptr accepted = -1;

protected:
    // The base class would wrap the descriptor in a QTcpSocket of its own; here it stays unclaimed
    // until SetUp hands it to m_server.
    void incomingConnection(qintptr descriptor) override { accepted = descriptor; }
};

// One encrypted connection on loopback: the server's end as the server makes it, and a client.
class IdleSocketBuffersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_listener.listen(QHostAddress(QHostAddress::LocalHost), 0));
        m_client = std::make_unique<RawTlsClient>(m_listener.serverPort());
        m_client->socket().connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_listener.serverPort());
        ASSERT_TRUE(spinUntil([this] { return m_listener.accepted >= 0; }));
        m_server = std::make_unique<QSslSocket>();
        ASSERT_TRUE(m_server->setSocketDescriptor(m_listener.accepted));
        // Has to come before startServerEncryption, as the handshake needs the server's
        // certificate and key.
        m_server->setSslConfiguration(serverSslConfiguration(testServerTls()));
        m_server->startServerEncryption();
        ASSERT_TRUE(
            spinUntil([this] { return m_server->isEncrypted() && m_client->socket().isEncrypted(); }));
        // An encrypted state does not prove that the last handshake bytes have left, and queued
        // bytes would make a test's first drop refuse.
        ASSERT_TRUE(spinUntil([this] { return serverFlushed(); }));
    }

    bool serverFlushed() const { return m_server->bytesToWrite() + m_server->encryptedBytesToWrite() == 0; }

    // Everything the server's end receives until it has `size` bytes.
    QByteArray serverReads(qsizetype size)
    {
        QByteArray received;
        // The result is ignored: after a timeout the short array fails the caller's comparison.
        spinUntil(
            [&] {
                received += m_server->readAll();
                return received.size() >= size;
            },
            30s);
        return received;
    }

    QByteArray clientReads(qsizetype size)
    {
        QByteArray received;
        spinUntil(
            [&] {
                received += m_client->socket().readAll();
                return received.size() >= size;
            },
            30s);
        return received;
    }

    DescriptorListener m_listener;
    std::unique_ptr<RawTlsClient> m_client;
    std::unique_ptr<QSslSocket> m_server;
};

TEST_F(IdleSocketBuffersTest, AnIdleSocketGivesItsBuffersBackAndStillCarriesLargeTransfersBothWays)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(dropIdleSocketBuffers(*m_server));
        // The odd sizes shift each round: 3145735 bytes up in round 0, 3145737 in round 2.
        const QByteArray upload = patternBytes(3 * 1024 * 1024 + 7 + round);
        m_client->send(upload);
        EXPECT_EQ(serverReads(upload.size()), upload);
        const QByteArray download = patternBytes(2 * 1024 * 1024 + 3 - round);
        m_server->write(download);
        EXPECT_EQ(clientReads(download.size()), download);
        ASSERT_TRUE(spinUntil([this] { return serverFlushed(); }));
    }
}

TEST_F(IdleSocketBuffersTest, BytesNotYetReadOrNotYetSentKeepTheirBuffers)
{
    // Received, not read by the server.
    m_client->send("first request");
    ASSERT_TRUE(spinUntil([this] { return m_server->bytesAvailable() == 13; }));
    EXPECT_FALSE(dropIdleSocketBuffers(*m_server));
    EXPECT_EQ(m_server->readAll(), QByteArray("first request"));

    // Written by the server, not all gone out: the client does not read yet.
    const QByteArray answer = patternBytes(16 * 1024 * 1024);
    m_server->write(answer);
    // Without bytes still queued here, the refusal expected next would prove nothing.
    ASSERT_GT(m_server->bytesToWrite() + m_server->encryptedBytesToWrite(), 0);
    EXPECT_FALSE(dropIdleSocketBuffers(*m_server));
    EXPECT_EQ(clientReads(answer.size()), answer);
    ASSERT_TRUE(spinUntil([this] { return serverFlushed(); }));
    EXPECT_TRUE(dropIdleSocketBuffers(*m_server));
}

TEST_F(IdleSocketBuffersTest, ASocketNotYetEncryptedIsLeftAlone)
{
    // It has no bytes waiting either, so the refusal comes from the missing encryption alone.
    QSslSocket plain;
    EXPECT_FALSE(dropIdleSocketBuffers(plain));
}

} // namespace
