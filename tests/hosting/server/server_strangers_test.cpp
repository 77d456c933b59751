// A running server with its real routes under strangers that hold every connection they can
// by sending slowly, from twenty addresses: the paired device is answered on a new connection
// of its own every time, and no slow request holds its connection past its time limit.

#include "core/paired/favorite_devices_notifier.h"
#include "hosting/http/http_server.h"
#include "hosting/http/trickling_peers.h"
#include "hosting/server/server_test_fixture.h"
#include "support/time_scale.h"

#include <gtest/gtest.h>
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
        EXPECT_TRUE(spinUntil([&] {
            return server->openConnections() + server->handshakingConnections()
                + server->strangerConnections()
                == 0;
        })) << "every place comes back once the strangers have gone";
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
