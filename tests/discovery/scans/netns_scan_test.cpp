// Scans, the heartbeat and the network-change restart between real instances on the test
// network of tests/netns/run_in_hosts.sh, with multicast and DNS-SD off so that only the
// scans can find anyone. The hosts' own 192.0.2.K is not a private address, which discovery
// ignores, so each host adds 10.77.0.K/24 first.

#include "core/identity/security_context_generator.h"
#include "core/records/pair_dto.h"
#include "discovery/discovery_service.h"
#include "discovery/nearby/nearby_fixture.h"
#include "discovery/support/netns_peer.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_urls.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QProcess>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::NearbyFixture;
using testing::NetnsPeer;

const QString kSecond = QStringLiteral("10.77.0.2");
const QString kThird = QStringLiteral("10.77.0.3");

bool runIp(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

bool changeAddress(const char* verb, const QString& address)
{
    return runIp({ QStringLiteral("addr"), QString::fromLatin1(verb), address + QStringLiteral("/24"),
        QStringLiteral("dev"), QStringLiteral("eth0") });
}

// An instance as the application runs it, on its own identity, with its server started.
std::unique_ptr<NearbyFixture> startInstance(const QString& name)
{
    if (!changeAddress("replace", QStringLiteral("10.77.0.%1").arg(testing::netnsHostNumber()))) {
        return nullptr;
    }
    auto instance = std::make_unique<NearbyFixture>(testing::NearbyConfig {
        .realProbes = true, .realNetwork = true, .identity = generateSecurityContext() });
    instance->clock = QDateTime::currentMSecsSinceEpoch() * 1000;
    testing::runVoidTask(instance->settings().setMulticastScan(false));
    testing::runVoidTask(instance->settings().setMdnsScan(false));
    const OptionalServerState server
        = testing::runTask(instance->container().read(serverProvider).startServerWith(name, 41288));
    return server ? std::move(instance) : nullptr;
}

TEST(NetnsScan, ScansFindTheOtherHostsAndTheHeartbeatDropsAStoppedOne)
{
    if (testing::netnsHostCount() < 3) {
        GTEST_SKIP() << "runs in three test hosts of tests/netns";
    }
    NetnsPeer second(
        2, QStringLiteral("NetnsScanPeer.Serves"), { { QStringLiteral("NAME"), QStringLiteral("Second") } });
    NetnsPeer third(
        3, QStringLiteral("NetnsScanPeer.Serves"), { { QStringLiteral("NAME"), QStringLiteral("Third") } });
    std::unique_ptr<NearbyFixture> f = startInstance(QStringLiteral("First"));
    ASSERT_TRUE(f);
    ASSERT_TRUE(second.waitForStep(QStringLiteral("serving"), 60s)) << qPrintable(second.output());
    ASSERT_TRUE(third.waitForStep(QStringLiteral("serving"), 60s)) << qPrintable(third.output());

    // The subnet scan of 192.0.2.0/24.
    testing::runVoidTask(f->controller().smartScan(), 60s);
    QStringList found = f->listedIps();
    found.sort();
    ASSERT_EQ(found, (QStringList { kSecond, kThird }));
    EXPECT_EQ(f->nearby().deviceAt(kSecond)->alias, QStringLiteral("Second"));
    EXPECT_NE(f->nearby().deviceAt(kSecond)->fingerprint, f->nearby().deviceAt(kThird)->fingerprint);

    // A range scan, alone (a light scan never scans subnets).
    f->nearby().clearNearbyDevices();
    testing::runVoidTask(f->settings().setScanIpRange(QStringLiteral("10.77.0.2-3")));
    testing::runVoidTask(f->controller().smartScan(true), 60s);
    found = f->listedIps();
    found.sort();
    EXPECT_EQ(found, (QStringList { kSecond, kThird }));

    // The third host stops (a peer still running when the wait is over is killed); the next
    // heartbeat check of it fails and removes it.
    ASSERT_EQ(third.waitForExit(0ms), -1);
    f->advance(31s);
    testing::runVoidTask(f->nearby().heartbeatRound(), 30s);
    EXPECT_EQ(f->listedIps(), QStringList { kSecond });
    EXPECT_TRUE(
        f->logContains(QStringLiteral("[TCP] Removed Third, 10.77.0.3 after 1 failed heartbeat checks")));
}

TEST(NetnsScan, AddressChangesDuringARestartRunExactlyOneMorePass)
{
    if (testing::netnsHostCount() < 1) {
        GTEST_SKIP() << "runs in a test host of tests/netns";
    }
    std::unique_ptr<NearbyFixture> f = startInstance(QStringLiteral("First"));
    ASSERT_TRUE(f);
    testing::ManualGate gate;
    int passes = 0;
    f->channels->stopAdvertising = [&]() -> QCoro::Task<> {
        ++passes;
        co_await gate.wait();
    };
    testing::runVoidTask(startDiscovery(f->container()), 30s);
    ASSERT_TRUE(testing::spinUntil([&] { return passes == 1; }, 10s))
        << "the first measurement starts a restart";

    // Two changes, each its own measurement (more than 400 ms apart), while the pass waits.
    for (const QString& address : { QStringLiteral("10.78.0.1"), QStringLiteral("10.79.0.1") }) {
        ASSERT_TRUE(changeAddress("add", address));
        ASSERT_TRUE(testing::spinUntil(
            [&] { return f->container().read(networkStateProvider).state().localIps.contains(address); },
            10s));
    }
    EXPECT_EQ(passes, 1);
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return !f->controller().restartLoop().isRunning(); }, 10s));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(f->controller().restartLoop().requestCount(), 3);
}

TEST(NetnsScan, BlockUnpairedRefusesPairingButNotDiscovery)
{
    if (testing::netnsHostCount() < 2) {
        GTEST_SKIP() << "runs in two test hosts of tests/netns";
    }
    NetnsPeer second(2, QStringLiteral("NetnsScanPeer.Serves"),
        { { QStringLiteral("NAME"), QStringLiteral("Second") },
            { QStringLiteral("BLOCK_UNPAIRED"), QStringLiteral("1") } });
    std::unique_ptr<NearbyFixture> f = startInstance(QStringLiteral("First"));
    ASSERT_TRUE(f);
    ASSERT_TRUE(second.waitForStep(QStringLiteral("serving"), 60s)) << qPrintable(second.output());

    testing::runVoidTask(f->settings().setScanIpRange(QStringLiteral("10.77.0.2-2")));
    testing::runVoidTask(f->controller().smartScan(true), 60s);
    const std::optional<Device> found = f->nearby().deviceAt(kSecond);
    ASSERT_TRUE(found) << "a host that blocks unpaired devices still answers probes";

    PairDto request;
    request.info = f->container().read(peerProbeClientProvider).ownRegisterDto();
    request.pairId = QStringLiteral("first-side-id");
    PeerRequest pair;
    pair.method = "POST";
    pair.url = apiUrl(ApiRoute::pair, *found);
    pair.expectedFingerprint = Fingerprint::parse(found->fingerprint);
    pair.body = toJsonText(request);
    int status = 0;
    try {
        testing::runTask(f->container().read(httpClientsProvider).pairingClient().send(pair), 30s);
    } catch (const PeerHttpError& error) {
        status = error.statusCode();
    }
    EXPECT_EQ(status, 404) << "an unknown device may not even ask";
}

// The benchmark of bench/scan_subnet.sh: a full scan of a /24 where one other host answers,
// timed beside the bound that the pool of 85 and the short client's time-outs give.
TEST(NetnsScanBench, FullSubnetScanWithOneAnsweringHost)
{
    if (testing::netnsHostCount() < 2 || qEnvironmentVariable("WENDARO_BENCH") != QStringLiteral("1")) {
        GTEST_SKIP() << "a benchmark: bench/scan_subnet.sh runs it in two test hosts";
    }
    NetnsPeer second(
        2, QStringLiteral("NetnsScanPeer.Serves"), { { QStringLiteral("NAME"), QStringLiteral("Second") } });
    std::unique_ptr<NearbyFixture> f = startInstance(QStringLiteral("First"));
    ASSERT_TRUE(f);
    ASSERT_TRUE(second.waitForStep(QStringLiteral("serving"), 60s)) << qPrintable(second.output());

    QElapsedTimer timer;
    timer.start();
    testing::runVoidTask(f->nearby().scanSubnet({}, QStringLiteral("10.77.0.1"), 41288), 120s);
    const double seconds = double(timer.elapsed()) / 1000;
    EXPECT_EQ(f->listedIps(), QStringList { kSecond });

    const int candidates = 253; // .1 to .254 without the own address
    const int pool = f->nearby().scanPoolLimit();
    const int rounds = (candidates + pool - 1) / pool;
    const double perProbe = 2.0 + 2.0; // connect, then the answer
    std::printf("BENCH subnet scan of %d addresses, pool %d: %.2f s (bound %d rounds x %.0f s = %.0f s)\n",
        candidates, pool, seconds, rounds, perProbe, rounds * perProbe);
    std::fflush(stdout);
}

TEST(NetnsScanPeer, Serves)
{
    if (!testing::isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsScan in another test host";
    }
    std::unique_ptr<NearbyFixture> instance = startInstance(testing::peerParameter("NAME"));
    ASSERT_TRUE(instance);
    if (testing::peerParameter("BLOCK_UNPAIRED") == QStringLiteral("1")) {
        testing::runVoidTask(instance->settings().setBlockUnpaired(true));
    }
    testing::announcePeerStep(QStringLiteral("serving"));
    // Until the starting test stops this process, or at most two minutes.
    testing::spinUntil([] { return false; }, 120s);
}

} // namespace
} // namespace wendaro
