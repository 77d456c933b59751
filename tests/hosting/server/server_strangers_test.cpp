// A running server with its real routes under strangers that hold every connection they can
// by sending slowly, from twenty addresses: the paired device is answered on a new connection
// of its own every time, and no slow request holds its connection past its time limit. And
// under strangers that open again at once whenever they are closed, from 640 addresses one
// each, or from the paired device's own address more than one address may hold: the paired
// device is still answered.

#include "core/paired/favorite_devices_notifier.h"
#include "hosting/http/http_server.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/http/trickling_peers.h"
#include "hosting/server/server_test_fixture.h"
#include "support/time_scale.h"

#include <gtest/gtest.h>
#include <optional>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <string>
#include <sys/resource.h>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

constexpr auto kPairedId = "0123456789abcdef0123456789abcdef";

// The time limits a slow request runs into (the server's defaults): a head, or a hello body.
constexpr std::chrono::milliseconds kRequestTimeLimit = 10s;

void spinFor(std::chrono::milliseconds time)
{
    spinUntil([] { return false; }, time);
}

// Room for the strangers' sockets and the server's in this one process.
void allowDescriptors(rlim_t wanted)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Carries connections to the server with a delay each way, as a wireless network between the
// paired device and the host would: a handshake then takes a few tenths of a second, long
// enough for newcomers to arrive meanwhile. The server sees the relay's own address.
class SlowLink {
public:
    SlowLink(quint16 serverPort, std::chrono::milliseconds delay)
        : m_serverPort(serverPort)
        , m_delay(delay)
    {
        m_listener.listen(QHostAddress::LocalHost);
        QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* device = m_listener.nextPendingConnection()) {
                auto* server = new QTcpSocket(device);
                QObject::connect(server, &QTcpSocket::connected, device, [this, device, server] {
                    carry(*device, *server);
                    carry(*server, *device);
                });
                server->connectToHost(QHostAddress::LocalHost, m_serverPort);
            }
        });
    }

    quint16 port() const { return m_listener.serverPort(); }

private:
    // What `from` receives, from now on and before, goes to `to` a delay later, and so does
    // its end.
    void carry(QTcpSocket& from, QTcpSocket& to)
    {
        const auto forward = [this, &from, &to] {
            if (from.bytesAvailable() > 0) {
                QTimer::singleShot(m_delay, &to, [&to, bytes = from.readAll()] { to.write(bytes); });
            }
        };
        QObject::connect(&from, &QTcpSocket::readyRead, &to, forward);
        QObject::connect(&from, &QTcpSocket::disconnected, &to,
            [this, &to] { QTimer::singleShot(m_delay, &to, [&to] { to.disconnectFromHost(); }); });
        forward();
    }

    quint16 m_serverPort;
    std::chrono::milliseconds m_delay;
    QTcpServer m_listener; // the device's sockets are its children, the server's theirs
};

class ServerUnderStrangers : public ::testing::Test {
protected:
    void SetUp() override
    {
        allowDescriptors(4096);
        FavoriteDevice paired;
        paired.id = QString::fromLatin1(kPairedId);
        paired.fingerprint = clientIdentity().fingerprint;
        paired.ip = QStringLiteral("127.0.0.1");
        paired.port = 5000;
        paired.alias = QStringLiteral("Phone");
        paired.pairId = QStringLiteral("peer-id");
        runVoidTask(m_fixture.container()
                        .read(favoriteDevicesProvider)
                        .dispatch(SaveFavoriteDeviceAction { paired }));
        m_port = m_fixture.start();
        ASSERT_GT(m_port, 0);
    }

    // While the strangers run: the paired device asks for its roots on a new connection each
    // time until a slow request would have met its time limit a while ago, and every time it
    // is answered. The strangers' slowest connection is then well past that limit unless
    // the server closed it.
    void expectThePairedDeviceAnsweredEveryTime(TricklingPeers& strangers, int holdAtLeast)
    {
        strangers.start();
        ASSERT_TRUE(spinUntil([&] { return strangers.holding() >= holdAtLeast; }, 120s))
            << "the strangers hold " << strangers.holding();
        const auto attackBegan = std::chrono::steady_clock::now();
        const auto until = attackBegan + kRequestTimeLimit + scaled(5s);
        int tries = 0;
        while (std::chrono::steady_clock::now() < until || tries < 10) {
            ++tries;
            const PeerAnswer answer = TestPeerCall("GET", m_port,
                QStringLiteral("/zelcor/remote/wendaro/roots?pairId=") + QString::fromLatin1(kPairedId))
                                          .finish(scaled(30s));
            EXPECT_EQ(answer.status, 200) << "try " << tries << ", error " << answer.error
                                          << ", strangers holding " << strangers.holding();
            spinFor(300ms);
        }
        EXPECT_GT(strangers.closedByServer(), 0);
        EXPECT_LE(strangers.longestHeld(), kRequestTimeLimit + scaled(5s));
        const std::shared_ptr<HttpServer> server = m_fixture.server().state()->httpServer;
        EXPECT_LE(server->openConnections() + server->handshakingConnections(), server->maxConnections());
        strangers.stop();
        expectEveryPlaceBack(*server);
    }

    static void expectEveryPlaceBack(const HttpServer& server)
    {
        EXPECT_TRUE(spinUntil([&] {
            return server.openConnections() + server.handshakingConnections() + server.strangerConnections()
                == 0;
        })) << "every place comes back once the strangers have gone";
    }

    // Once the strangers hold what they may and a while more: ten tries of the paired device
    // over a slow link, each on a new connection of its own, of which at least nine are
    // answered.
    void expectThePairedDeviceAnsweredNineOfTen(TricklingPeersThread& strangers, int strangerPlacesHeld)
    {
        const std::shared_ptr<HttpServer> server = m_fixture.server().state()->httpServer;
        SlowLink link(m_port, 100ms);
        strangers.start();
        EXPECT_TRUE(spinUntil([&] { return server->strangerConnections() >= strangerPlacesHeld; }, 120s))
            << "the strangers hold " << server->strangerConnections();
        spinFor(3s); // every peer has opened and been pushed out a few times
        int answered = 0;
        std::string missed;
        for (int i = 0; i < 10; ++i) {
            // One connection a try, as the device would see it: no retry behind its back.
            RawTlsClient paired(link.port());
            const bool connected = paired.connect(scaled(20s));
            paired.send("GET /zelcor/remote/wendaro/roots?pairId=" + QByteArray(kPairedId)
                + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            const std::optional<RawResponse> answer
                = connected ? paired.readResponse(false, scaled(20s)) : std::nullopt;
            if (answer && answer->status == 200) {
                ++answered;
            } else {
                missed += " try " + std::to_string(i) + (connected ? ": no answer" : ": no handshake")
                    + (answer ? " but " + std::to_string(answer->status) : std::string()) + ";";
            }
            spinFor(300ms);
        }
        EXPECT_GE(answered, 9) << missed;
        strangers.stop();
        expectEveryPlaceBack(*server);
    }

    // One slow request head on each connection, opened again a while after the server
    // closed it: a steady stream of newcomers, about a hundred a second. Opened again at once,
    // they would take all the time of the server's thread, which is not what these show.
    TricklingPeers::Options slowHeadsOpeningAgain() const
    {
        TricklingPeers::Options slowHeads;
        slowHeads.port = m_port;
        slowHeads.opening = "G";
        slowHeads.rest = "ET /zelcor/remote/wendaro/roots HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
            + QByteArray(20000, 'a');
        slowHeads.tick = 1s;
        slowHeads.reopenOnItsOwn = true;
        slowHeads.reopenPause = 2s;
        return slowHeads;
    }

    ServerFixture m_fixture;
    quint16 m_port = 0;
};

} // namespace

TEST_F(ServerUnderStrangers, SlowHeadsFromTwentyAddressesNeverLockThePairedDeviceOut)
{
    // 640 connections, 32 from each address (as many as one address may hold), each sending
    // its request head a byte at a time.
    TricklingPeers::Options slowHeads;
    slowHeads.port = m_port;
    slowHeads.opening = "G";
    slowHeads.rest
        = "ET /zelcor/remote/wendaro/roots HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(20000, 'a');
    TricklingPeers strangers(slowHeads, 20, 640);
    expectThePairedDeviceAnsweredEveryTime(strangers, 320);
}

TEST_F(ServerUnderStrangers, SlowHelloBodiesNeverLockThePairedDeviceOut)
{
    // 512 hellos from strangers with certificates of their own, each declaring 64 KiB of
    // body and sending it a byte a second.
    TricklingPeers::Options slowBodies;
    slowBodies.port = m_port;
    slowBodies.opening = "POST /zelcor/remote/hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Content-Type: application/json\r\nContent-Length: 65536\r\n\r\n{\"alias\":\"";
    slowBodies.rest = QByteArray(65536, 'a');
    slowBodies.tick = 1s;
    slowBodies.identity = &otherClientIdentity();
    TricklingPeers strangers(slowBodies, 20, 512);
    expectThePairedDeviceAnsweredEveryTime(strangers, 320);
}

TEST_F(ServerUnderStrangers, OneSlowHeadFromEachOfManyAddressesLeavesThePairedDevicesHandshakeAlone)
{
    // 640 addresses (one subnet of IPv6 ones, or a few hundred IPv4 ones), one connection
    // each: every address holds the most, and more come than the strangers' share, so a
    // newcomer always pushes one out; the paired device's handshake, begun last, is not it.
    TricklingPeersThread strangers(slowHeadsOpeningAgain(), 640, 640);
    const std::shared_ptr<HttpServer> server = m_fixture.server().state()->httpServer;
    expectThePairedDeviceAnsweredNineOfTen(strangers, strangerPlaces(server->maxConnections()));
}

TEST_F(ServerUnderStrangers, AStrangerHoldingMoreThanItsAddressMayLeavesRoomForAPairedDeviceThere)
{
    // 40 connections from the paired device's own address (devices behind one router, or a
    // guest machine sharing the host's address), where one address may hold 32 strangers.
    TricklingPeersThread strangers(slowHeadsOpeningAgain(), 1, 40, 0);
    expectThePairedDeviceAnsweredNineOfTen(strangers, HttpServerLimits {}.maxStrangerConnectionsPerAddress);
}
