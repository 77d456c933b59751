// Discovery between two whole instances on networks built like users' machines: a container
// bridge and a tunnel set up before eth0, a peer only on a second NIC, the announcement
// group or all multicast dropped. tests/CMakeLists.txt builds each network with run_in_hosts.sh and
// names it in WENDARO_TOPOLOGY; both directions are checked: each host lists the other.

#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/scans/discovery_controller.h"
#include "discovery/support/netns_instance.h"
#include "discovery/support/netns_peer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::announcePeerStep;
using testing::isNetnsPeer;
using testing::netnsHostCount;
using testing::netnsHostNumber;
using testing::NetnsInstance;
using testing::NetnsPeer;
using testing::peerParameter;
using testing::runTask;
using testing::runVoidTask;
using testing::spinUntil;

QString topology()
{
    return qEnvironmentVariable("WENDARO_TOPOLOGY");
}

// Where the other host is listed in this topology.
QString addressOf(int host)
{
    return topology() == QLatin1String("second-nic") ? QStringLiteral("10.77.0.%1").arg(host)
                                                     : QStringLiteral("192.0.2.%1").arg(host);
}

QString stopFile(const QString& tag)
{
    return qEnvironmentVariable("NETNS_RUN_DIR") + QStringLiteral("/topology-stop-") + tag;
}

// An instance with what must never show on any of these networks.
class Instance : public NetnsInstance {
public:
    using NetnsInstance::NetnsInstance;

    bool resolvedAt(int host) { return NetnsInstance::resolvedAt(host, addressOf(host)); }

    ::testing::AssertionResult probedOnlyPeers()
    {
        for (const QString& line : fixture().logLines()) {
            if (line.contains(QLatin1String("/HELLO to 172.17.0.1"))
                || line.contains(QLatin1String("does not match the paired one"))) {
                return ::testing::AssertionFailure() << qPrintable(line) << "\n" << qPrintable(log());
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST(NetnsTopologyPeer, RunsAnInstanceUntilTold)
{
    if (!isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsTopology in another test host";
    }
    const QString tag = peerParameter("TAG");
    Instance instance(peerParameter("MODE"));
    ASSERT_GT(instance.port(), 0);
    announcePeerStep(QStringLiteral("started"));
    const bool findsAlone = peerParameter("FINDS") != QLatin1String("no");
    if (findsAlone) {
        ASSERT_TRUE(spinUntil([&] { return instance.lists(addressOf(1)); }, 40s))
            << qPrintable(instance.log());
        announcePeerStep(QStringLiteral("listed"));
        if (peerParameter("MODE") == QLatin1String("mdns")) {
            EXPECT_TRUE(spinUntil([&] { return instance.resolvedAt(1); }, 40s)) << qPrintable(instance.log());
        }
        EXPECT_TRUE(instance.probedOnlyPeers());
    }
    QElapsedTimer clock;
    clock.start();
    bool scanned = findsAlone;
    while (!QFile::exists(stopFile(tag)) && clock.elapsed() < 150'000) {
        spinUntil([] { return false; }, 50ms);
        if (!scanned && QFile::exists(stopFile(tag + QStringLiteral("-scan")))) {
            // The other direction of the forced scan.
            scanned = true;
            runVoidTask(instance.fixture().settings().setScanIpRange(QStringLiteral("192.0.2.1-1")));
            runVoidTask(
                instance.fixture().container().read(discoveryControllerProvider).forceSmartScan(), 60s);
            EXPECT_TRUE(instance.lists(addressOf(1))) << qPrintable(instance.log());
            announcePeerStep(QStringLiteral("scanned"));
        }
    }
}

class NetnsTopology : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (netnsHostCount() < 2 || isNetnsPeer() || topology().isEmpty()) {
            GTEST_SKIP() << "runs in the test hosts that tests/CMakeLists.txt builds";
        }
    }
    void TearDown() override
    {
        for (const QString& tag : m_tags) {
            QFile(stopFile(tag)).open(QIODevice::WriteOnly);
        }
        for (auto& peer : m_peers) {
            EXPECT_EQ(peer->waitForExit(20s), 0) << qPrintable(peer->output());
        }
    }

    NetnsPeer& startPeer(const QString& mode, bool findsAlone = true)
    {
        const QString tag = topology() + QLatin1Char('-') + mode;
        m_tags.append(tag);
        m_peers.push_back(std::make_unique<NetnsPeer>(2,
            QStringLiteral("NetnsTopologyPeer.RunsAnInstanceUntilTold"),
            QMap<QString, QString> { { QStringLiteral("MODE"), mode }, { QStringLiteral("TAG"), tag },
                { QStringLiteral("FINDS"), findsAlone ? QStringLiteral("yes") : QStringLiteral("no") } }));
        return *m_peers.back();
    }

    // Both sides find each other on their own, and neither probes a wrong address.
    void expectBothList(const QString& mode)
    {
        Instance own(mode);
        NetnsPeer& peer = startPeer(mode);
        ASSERT_TRUE(peer.waitForStep(QStringLiteral("listed"), 60s)) << qPrintable(peer.output());
        ASSERT_TRUE(spinUntil([&] { return own.lists(addressOf(2)); }, 20s)) << qPrintable(own.log());
        if (mode == QLatin1String("mdns")) {
            EXPECT_TRUE(spinUntil([&] { return own.resolvedAt(2); }, 40s)) << qPrintable(own.log());
        }
        EXPECT_TRUE(own.probedOnlyPeers());
        EXPECT_EQ(own.nearby().state().devices.keys(), QStringList { addressOf(2) }) << qPrintable(own.log());
    }

    std::vector<std::unique_ptr<NetnsPeer>> m_peers;
    QStringList m_tags;
};

TEST_F(NetnsTopology, BothSidesListEachOtherWithDnsSdAloneAndWithTheDefaults)
{
    if (topology() == QLatin1String("no-multicast")) {
        GTEST_SKIP() << "nothing is found without multicast";
    }
    expectBothList(QStringLiteral("mdns"));
    TearDown();
    m_peers.clear();
    m_tags.clear();
    expectBothList(QStringLiteral("defaults"));
}

TEST_F(NetnsTopology, WithoutMulticastAForcedScanOfTheRangeFindsThePeer)
{
    if (topology() != QLatin1String("no-multicast")) {
        GTEST_SKIP() << "for the network that drops all multicast";
    }
    Instance own(QStringLiteral("defaults"));
    NetnsPeer& peer = startPeer(QStringLiteral("defaults"), false);
    ASSERT_TRUE(peer.waitForStep(QStringLiteral("started"), 60s)) << qPrintable(peer.output());
    spinUntil([] { return false; }, 5s);
    EXPECT_TRUE(own.nearby().state().devices.isEmpty()) << qPrintable(own.log());

    runVoidTask(own.fixture().settings().setScanIpRange(QStringLiteral("192.0.2.2-3")));
    runVoidTask(own.fixture().container().read(discoveryControllerProvider).forceSmartScan(), 60s);
    EXPECT_EQ(own.nearby().state().devices.keys(), QStringList { addressOf(2) }) << qPrintable(own.log());

    QFile(stopFile(m_tags.value(0) + QStringLiteral("-scan"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(peer.waitForStep(QStringLiteral("scanned"), 90s)) << qPrintable(peer.output());
}

// The time from the later of the two starts until each side lists the other, for the
// topology of this run; a benchmark, not a test: bench/discovery_topology_bench.sh runs it
// and nothing here fails on a slow result. Without multicast the figure is the forced scan's.
//
// Each figure is measured twice: with this side starting right after the peer's server (the
// peer's service is then still being probed for name conflicts by its daemon, which
// announces it only about 0.75 s after it was registered, so by DNS-SD alone neither side
// can see the other before that), and with the peer up for a while first, as when a
// computer joins a network where the other one runs already.
TEST(NetnsTopologyBench, TimeUntilEachSideListsTheOther)
{
    if (netnsHostCount() < 2 || isNetnsPeer() || topology().isEmpty()
        || qEnvironmentVariable("WENDARO_BENCH") != QLatin1String("1")) {
        GTEST_SKIP() << "run by bench/discovery_topology_bench.sh";
    }
    constexpr int kRounds = 3;
    constexpr auto kPeerUpFor = 1500ms;
    const bool scanOnly = topology() == QLatin1String("no-multicast");
    for (const bool peerUpFirst : { false, true }) {
        for (const QString& mode : { QStringLiteral("mdns"), QStringLiteral("defaults") }) {
            QList<qint64> figures;
            for (int round = 0; round < kRounds; ++round) {
                const QString tag = QStringLiteral("bench-") + topology() + mode + QString::number(round)
                    + (peerUpFirst ? QStringLiteral("-up") : QString());
                QElapsedTimer clock;
                clock.start();
                NetnsPeer peer(2, QStringLiteral("NetnsTopologyPeer.RunsAnInstanceUntilTold"),
                    { { QStringLiteral("MODE"), mode }, { QStringLiteral("TAG"), tag },
                        { QStringLiteral("FINDS"),
                            scanOnly ? QStringLiteral("no") : QStringLiteral("yes") } });
                ASSERT_TRUE(peer.waitForStep(QStringLiteral("started"), 60s)) << qPrintable(peer.output());
                if (peerUpFirst) {
                    spinUntil([] { return false; }, kPeerUpFor);
                }
                const qint64 peerStarted = clock.elapsed();
                Instance own(mode);
                const qint64 ownStarted = clock.elapsed();
                const qint64 laterStart = std::max(peerStarted, ownStarted);
                qint64 ownListed = -1;
                qint64 peerListed = scanOnly ? laterStart : -1;
                if (scanOnly) {
                    runVoidTask(own.fixture().settings().setScanIpRange(QStringLiteral("192.0.2.2-3")));
                    runVoidTask(
                        own.fixture().container().read(discoveryControllerProvider).forceSmartScan(), 60s);
                }
                const bool listed = spinUntil(
                    [&] {
                        if (ownListed < 0 && own.lists(addressOf(2))) {
                            ownListed = clock.elapsed();
                        }
                        // Listed before the peer was up long enough counts from this side's start.
                        if (peerListed < 0 && peer.waitForStep(QStringLiteral("listed"), 0ms)) {
                            peerListed = std::max(clock.elapsed(), laterStart);
                        }
                        return ownListed >= 0 && peerListed >= 0;
                    },
                    60s);
                ASSERT_TRUE(listed) << qPrintable(own.log()) << qPrintable(peer.output());
                figures.append(std::max(ownListed, peerListed) - laterStart);
                QFile(stopFile(tag)).open(QIODevice::WriteOnly);
                if (scanOnly) {
                    QFile(stopFile(tag + QStringLiteral("-scan"))).open(QIODevice::WriteOnly);
                }
                EXPECT_GE(peer.waitForExit(90s), 0) << qPrintable(peer.output());
                // The daemon keeps the records of a service that said goodbye for one more
                // second; the next round's peer is a new device under the same name.
                spinUntil([] { return false; }, 2s);
            }
            QList<qint64> sorted = figures;
            std::sort(sorted.begin(), sorted.end());
            QStringList texts;
            for (qint64 figure : figures) {
                texts.append(QString::number(figure));
            }
            std::printf("BENCH %s, %s%s: each side lists the other %lld ms after the later start (median of "
                        "%d: %s)%s\n",
                qPrintable(topology()), mode == QLatin1String("mdns") ? "DNS-SD only" : "defaults",
                peerUpFirst ? ", peer up 1.5 s first" : "", static_cast<long long>(sorted[kRounds / 2]),
                kRounds, qPrintable(texts.join(QLatin1Char(' '))),
                scanOnly ? "; this side, by a forced scan of the range" : "");
            std::fflush(stdout);
        }
    }
}

} // namespace
} // namespace wendaro
