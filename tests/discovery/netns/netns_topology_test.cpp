// Discovery between two whole instances on networks built like users' machines: a container
// bridge and a tunnel set up before eth0, a peer only on a second NIC, the announcement
// group or all multicast dropped. tests/CMakeLists.txt builds each network with run_in_hosts.sh and
// names it in WENDARO_TOPOLOGY; both directions are checked: each host lists the other.

#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/scans/discovery_controller.h"
#include "discovery/support/netns_peer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::AnnouncementFixture;
using testing::announcePeerStep;
using testing::isNetnsPeer;
using testing::netnsHostCount;
using testing::netnsHostNumber;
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

// One running instance: its server, the nearby list with real probes, and DNS-SD alone
// ("mdns") or with multicast as by default ("defaults").
class Instance {
public:
    explicit Instance(const QString& mode)
        : m_f({ .realDiscovery = true, .localIps = {} })
    {
        const bool multicast = mode == QLatin1String("defaults");
        runVoidTask(m_f.settings().setMulticastScan(multicast));
        runVoidTask(m_f.settings().setMdnsScan(true));
        const QString name = QStringLiteral("Host ") + QString::number(netnsHostNumber());
        runVoidTask(m_f.settings().setDeviceName(name));
        m_port = m_f.startServer(name);
        if (multicast) {
            runTask(nearby().restartMulticastAfterNetworkChange());
        }
    }

    NearbyDevicesNotifier& nearby() { return m_f.container().read(nearbyDevicesProvider); }
    // The other host's service was verified (or taken as a known endpoint) at its address.
    bool resolvedAt(int host)
    {
        const QMap<QString, ResolvedService>& services
            = m_f.container().read(mdnsServiceProvider).resolvedServices();
        const QString name = QStringLiteral("Host ") + QString::number(host);
        return services.contains(name) && services.value(name).ip == addressOf(host);
    }
    bool lists(const QString& ip) { return nearby().state().devices.contains(ip); }
    AnnouncementFixture& fixture() { return m_f; }
    int port() const { return m_port; }
    QString log() { return m_f.logLines().join(QLatin1Char('\n')); }

    // What must never show on any of these networks.
    ::testing::AssertionResult probedOnlyPeers()
    {
        for (const QString& line : m_f.logLines()) {
            if (line.contains(QLatin1String("/HELLO to 172.17.0.1"))
                || line.contains(QLatin1String("does not match the paired one"))) {
                return ::testing::AssertionFailure() << qPrintable(line) << "\n" << qPrintable(log());
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    AnnouncementFixture m_f;
    int m_port = 0;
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
TEST(NetnsTopologyBench, TimeUntilEachSideListsTheOther)
{
    if (netnsHostCount() < 2 || isNetnsPeer() || topology().isEmpty()
        || qEnvironmentVariable("WENDARO_BENCH") != QLatin1String("1")) {
        GTEST_SKIP() << "run by bench/discovery_topology_bench.sh";
    }
    constexpr int kRounds = 3;
    const bool scanOnly = topology() == QLatin1String("no-multicast");
    for (const QString& mode : { QStringLiteral("mdns"), QStringLiteral("defaults") }) {
        QList<qint64> figures;
        for (int round = 0; round < kRounds; ++round) {
            const QString tag = QStringLiteral("bench-") + topology() + mode + QString::number(round);
            QElapsedTimer clock;
            clock.start();
            NetnsPeer peer(2, QStringLiteral("NetnsTopologyPeer.RunsAnInstanceUntilTold"),
                { { QStringLiteral("MODE"), mode }, { QStringLiteral("TAG"), tag },
                    { QStringLiteral("FINDS"), scanOnly ? QStringLiteral("no") : QStringLiteral("yes") } });
            ASSERT_TRUE(peer.waitForStep(QStringLiteral("started"), 60s)) << qPrintable(peer.output());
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
                    if (peerListed < 0 && peer.waitForStep(QStringLiteral("listed"), 0ms)) {
                        peerListed = clock.elapsed();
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
        }
        QList<qint64> sorted = figures;
        std::sort(sorted.begin(), sorted.end());
        QStringList texts;
        for (qint64 figure : figures) {
            texts.append(QString::number(figure));
        }
        std::printf(
            "BENCH %s, %s: each side lists the other %lld ms after the later start (median of %d: %s)%s\n",
            qPrintable(topology()), mode == QLatin1String("mdns") ? "DNS-SD only" : "defaults",
            static_cast<long long>(sorted[kRounds / 2]), kRounds, qPrintable(texts.join(QLatin1Char(' '))),
            scanOnly ? "; this side, by a forced scan of the range" : "");
        std::fflush(stdout);
    }
}

} // namespace
} // namespace wendaro
