/*
 * Checks over loopback that one SharedTlsContext serves a row of TLS connections: it holds no
 * context until the first server socket starts encryption, and later sockets use that same one,
 * even if the first handshake failed. SharingListener keeps accepted sockets in order of arrival,
 * so a test can pair them with its clients. It holds the SharedTlsContext by reference, which is
 * why the tests declare that object before the listener.
 */
#include "hosting/http/server_tls_configuration.h"
#include "hosting/http/shared_tls_context.h"
#include "http_server_fixture.h"

#include <memory>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <utility>
#include <vector>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// Starts the server side of TLS on every connection it accepts, with one shared context.
class SharingListener : public QTcpServer {
public:
    explicit SharingListener(SharedTlsContext& tls)
        : m_tls(tls)
    {
    }

    std::vector<std::unique_ptr<QSslSocket>> sockets;

protected:
    // Taking the descriptor here bypasses QTcpServer's queue of pending connections, so the
    // sockets are owned by the vector alone. A failed ASSERT only leaves this function, and no
    // socket is added then.
    void incomingConnection(qintptr descriptor) override
    {
        auto socket = std::make_unique<QSslSocket>();
        ASSERT_TRUE(socket->setSocketDescriptor(descriptor));
        m_tls.startServerEncryption(*socket);
        sockets.push_back(std::move(socket));
    }

private:
    SharedTlsContext& m_tls;
};

} // namespace

TEST(SharedTlsContext, EveryLaterConnectionUsesTheFirstOnesContextWithItsOwnPeer)
{
    SharedTlsContext tls(serverSslConfiguration(testServerTls()));
    SharingListener listener(tls);
    ASSERT_TRUE(listener.listen(QHostAddress(QHostAddress::LocalHost)));
    EXPECT_EQ(tls.context(), nullptr);

    // Peers with and without a certificate alternate, so a certificate left over from the
    // connection before would show up in the comparison below.
    const TestTlsIdentity* const peers[] = { &clientIdentity(), nullptr, &otherClientIdentity(), nullptr };
    std::vector<std::unique_ptr<RawTlsClient>> clients;
    for (const TestTlsIdentity* peer : peers) {
        SCOPED_TRACE(clients.size());
        clients.push_back(std::make_unique<RawTlsClient>(listener.serverPort(), peer));
        ASSERT_TRUE(clients.back()->connect());
        ASSERT_EQ(listener.sockets.size(), clients.size());
        QSslSocket& accepted = *listener.sockets.back();
        // The client may count itself connected before the server has processed the last handshake
        // message, so the server side is waited for separately.
        ASSERT_TRUE(spinUntil([&] { return accepted.isEncrypted(); }, 10s));
        ASSERT_NE(tls.context(), nullptr);
        EXPECT_EQ(SharedTlsContext::contextOf(accepted), tls.context());
    }
    // Each side sees the other's own certificate, whatever came before on the context.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(
            listener.sockets[i]->peerCertificate(), peers[i] ? peers[i]->certificate : QSslCertificate());
        EXPECT_EQ(clients[i]->socket().peerCertificate(), serverIdentity().certificate);
    }
}

TEST(SharedTlsContext, AFirstHandshakeThatFailedLeavesTheContextToTheNextConnections)
{
    SharedTlsContext tls(serverSslConfiguration(testServerTls()));
    SharingListener listener(tls);
    ASSERT_TRUE(listener.listen(QHostAddress(QHostAddress::LocalHost)));

    // A peer that speaks no TLS to the first socket, whose context is the one kept.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress(QHostAddress::LocalHost), listener.serverPort());
    ASSERT_TRUE(spinUntil([&] { return plain.state() == QAbstractSocket::ConnectedState; }, 10s));
    plain.write("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return listener.sockets.size() == 1; }, 10s));
    QSslSocket& refused = *listener.sockets.front();
    // UnknownSocketError is what error() returns before anything has gone wrong, so any other
    // value means that the handshake has failed.
    ASSERT_TRUE(spinUntil([&] { return refused.error() != QAbstractSocket::UnknownSocketError; }, 10s));
    EXPECT_FALSE(refused.isEncrypted());
    const QSslContext* const kept = tls.context();
    ASSERT_NE(kept, nullptr);

    // The cast gives both list elements one pointer type; a bare nullptr would keep the list's
    // type from being deduced.
    for (const TestTlsIdentity* peer : { &clientIdentity(), static_cast<const TestTlsIdentity*>(nullptr) }) {
        RawTlsClient client(listener.serverPort(), peer);
        ASSERT_TRUE(client.connect());
        QSslSocket& accepted = *listener.sockets.back();
        ASSERT_TRUE(spinUntil([&] { return accepted.isEncrypted(); }, 10s));
        // Comparing with the pointer saved after the failure shows that the context was reused,
        // not replaced by a new one.
        EXPECT_EQ(SharedTlsContext::contextOf(accepted), kept);
        EXPECT_EQ(accepted.peerCertificate(), peer ? peer->certificate : QSslCertificate());
    }
}
