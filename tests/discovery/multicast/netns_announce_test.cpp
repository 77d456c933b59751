// Whole instances in three test hosts (tests/netns/run_in_hosts.sh) find each other by
// multicast alone and by DNS-SD alone: each host runs its server, the nearby-devices list
// with its real probes, and one of the two announcement services.

#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/support/netns_peer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>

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

QString hostAddress(int host)
{
    return QStringLiteral("192.0.2.%1").arg(host);
}

// A file in this run's folder: how the test in host 1 tells its peers what to do next. The
// mode keeps the commands of one test from reaching the peers of the next.
QString commandFile(const QString& mode, const QString& command, int host)
{
    // Mode "multicast", command "stop" and host 2 give announce-multicast-stop-2. Both sides must
    // see the same folder in NETNS_RUN_DIR and pass the same mode string, or the command is never
    // found.
    return qEnvironmentVariable("NETNS_RUN_DIR") + QStringLiteral("/announce-") + mode + QLatin1Char('-')
        + command + QLatin1Char('-') + QString::number(host);
}

// The file's existence is the whole command; it stays empty and nobody reads its content.
void giveCommand(const QString& mode, const QString& command, int host)
{
    QFile file(commandFile(mode, command, host));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// One running instance of this host that announces itself by one means only.
class AnnouncingInstance {
public:
    explicit AnnouncingInstance(const QString& mode)
        : m_f({ .realDiscovery = true, .localIps = {} })
    {
        // Exactly one of the two scans is switched on, so a device that gets listed was found by
        // that means or by the resulting probes. A mode other than "multicast" selects DNS-SD. The
        // settings are written before the server starts because the start acts on them.
        const bool multicast = mode == QLatin1String("multicast");
        runVoidTask(m_f.settings().setMulticastScan(multicast));
        runVoidTask(m_f.settings().setMdnsScan(!multicast));
        const QString name = QStringLiteral("Host ") + QString::number(netnsHostNumber());
        runVoidTask(m_f.settings().setDeviceName(name));
        // With DNS-SD on, the server's start advertises and browses.
        m_port = m_f.startServer(name);
        // Multicast needs this explicit step after the server is up, and it must come second:
        // announcements carry the server's port.
        if (multicast) {
            runTask(nearby().restartMulticastAfterNetworkChange());
        }
    }

    NearbyDevicesNotifier& nearby() { return m_f.container().read(nearbyDevicesProvider); }
    // The device list is keyed by address, so a host counts as listed whatever its name or port.
    bool lists(const QString& ip) { return nearby().state().devices.contains(ip); }
    bool listsAll(const QStringList& ips)
    {
        return std::all_of(ips.cbegin(), ips.cend(), [this](const QString& ip) { return lists(ip); });
    }
    AnnouncementFixture& fixture() { return m_f; }
    int port() const { return m_port; }

private:
    AnnouncementFixture m_f;
    int m_port = 0;
};

QStringList otherHosts(int count)
{
    QStringList ips;
    for (int host = 1; host <= count; ++host) {
        if (host != netnsHostNumber()) {
            ips.append(hostAddress(host));
        }
    }
    return ips;
}

// The body of a peer process. It reports its progress as named steps, which the launching test
// waits for, and takes its orders from command files: "started", then "listed", then a polling
// loop until "stop" appears.
TEST(NetnsAnnouncePeer, RunsAnInstanceUntilTold)
{
    if (!isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsAnnounce in another test host";
    }
    const QString mode = peerParameter("MODE");
    // The benchmark passes its own tag per round, so a stop file left by one round does not end
    // the peer of the next. Without a tag the mode serves as the name.
    const QString tag = peerParameter("TAG").isEmpty() ? mode : peerParameter("TAG");
    AnnouncingInstance instance(mode);
    ASSERT_GT(instance.port(), 0);
    announcePeerStep(QStringLiteral("started"));
    const QStringList others = otherHosts(peerParameter("HOSTS").toInt());
    // Shorter than the 60 s the launching test waits for "listed", so a peer that finds nobody
    // fails first and its own log reaches the output.
    ASSERT_TRUE(spinUntil([&] { return instance.listsAll(others); }, 40s))
        << qPrintable(instance.fixture().logLines().join(QLatin1Char('\n')));
    announcePeerStep(QStringLiteral("listed"));

    const int self = netnsHostNumber();
    const auto commanded = [&](const char* command) {
        return QFile::exists(commandFile(tag, QString::fromLatin1(command), self));
    };
    // Command files are not deleted after use, so without these flags each turn of the loop would
    // carry out the same command again.
    bool exitSent = false;
    bool unadvertised = false;
    // Bounded: the test in host 1 ends well before this.
    QElapsedTimer clock;
    clock.start();
    while (!commanded("stop") && clock.elapsed() < 150'000) {
        // Does not merely sleep: the event loop runs meanwhile, so the instance goes on answering
        // probes and announcing. It also sets the polling interval.
        spinUntil([] { return false; }, 50ms);
        if (!exitSent && commanded("exit")) {
            exitSent = true;
            runVoidTask(instance.nearby().sendExitAnnouncement());
            announcePeerStep(QStringLiteral("exit-sent"));
        }
        if (!unadvertised && commanded("unadvertise")) {
            unadvertised = true;
            // Withdraws the service but leaves the server running, so this host still answers when
            // it is probed.
            runVoidTask(instance.fixture().container().read(mdnsServiceProvider).stopAdvertising());
            announcePeerStep(QStringLiteral("unadvertised"));
        }
    }
}

class NetnsAnnounce : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peers are processes of this same test program, so they must not start peers of their
        // own.
        if (netnsHostCount() < 3 || isNetnsPeer()) {
            GTEST_SKIP() << "runs in three test hosts of tests/netns";
        }
    }

    // Starts the peers in hosts 2 and 3 and waits until every host lists the two others.
    void startAll(AnnouncingInstance& own, const QString& runMode)
    {
        mode = runMode;
        // Host 2 is started first and becomes peers[0], which commandHostTwo relies on. Both are
        // launched before either is waited for, because a peer reports "listed" only once it sees
        // the other one too.
        for (int host = 2; host <= 3; ++host) {
            peers.push_back(
                std::make_unique<NetnsPeer>(host, QStringLiteral("NetnsAnnouncePeer.RunsAnInstanceUntilTold"),
                    QMap<QString, QString> { { QStringLiteral("MODE"), mode },
                        { QStringLiteral("HOSTS"), QStringLiteral("3") } }));
        }
        for (auto& peer : peers) {
            ASSERT_TRUE(peer->waitForStep(QStringLiteral("listed"), 60s)) << qPrintable(peer->output());
        }
        // The peers' lists say nothing about this host's own, so it is checked separately.
        ASSERT_TRUE(spinUntil(
            [&] {
                return own.listsAll({ hostAddress(2), hostAddress(3) });
            },
            20s))
            << qPrintable(own.fixture().logLines().join(QLatin1Char('\n')));
    }

    void stopAll()
    {
        // All stop files are written before the first wait, so the peers wind down together and no
        // wait includes the whole shutdown of the other.
        for (int host = 2; host <= 3; ++host) {
            giveCommand(mode, QStringLiteral("stop"), host);
        }
        for (auto& peer : peers) {
            // Exit code 0 also means that the assertions inside the peer held; its output is shown
            // if not.
            EXPECT_EQ(peer->waitForExit(20s), 0) << qPrintable(peer->output());
        }
    }

    // Gives host 2 the command and waits until it has carried it out.
    void commandHostTwo(const QString& command, const QString& doneStep)
    {
        giveCommand(mode, command, 2);
        // The peer polls about every 50 ms, so most of the ten seconds is left for the command
        // itself.
        ASSERT_TRUE(peers[0]->waitForStep(doneStep, 10s)) << qPrintable(peers[0]->output());
    }

    // Compares whole log lines, not parts of them. One match is enough, and a failure prints the
    // candidates together with the full log.
    static ::testing::AssertionResult loggedOneOf(AnnouncingInstance& own, const QStringList& candidates)
    {
        const QStringList lines = own.fixture().logLines();
        for (const QString& candidate : candidates) {
            if (lines.contains(candidate)) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure()
            << "none of " << qPrintable(candidates.join(QStringLiteral(" | "))) << " in\n"
            << qPrintable(lines.join(QLatin1Char('\n')));
    }

    std::vector<std::unique_ptr<NetnsPeer>> peers;
    // Kept from startAll because the command files are named after it; it has to equal the MODE
    // given to the peers.
    QString mode;
};

TEST_F(NetnsAnnounce, HostsFindEachOtherByMulticastAndAnExitRemovesADeviceAtOnce)
{
    AnnouncingInstance own(QStringLiteral("multicast"));
    startAll(own, QStringLiteral("multicast"));
    // Which line appears depends on who is first: this host hears host 2's announcement, or host 2
    // is discovered over TCP.
    EXPECT_TRUE(loggedOneOf(own,
        { QStringLiteral("[UDP] Announcement from 192.0.2.2; TCP endpoint 192.0.2.2:41288"),
            QStringLiteral("[TCP] Discovered Host 2, 192.0.2.2") }));

    // A failed ASSERT inside the helper ends only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(commandHostTwo(QStringLiteral("exit"), QStringLiteral("exit-sent")));
    // The short limit is the point: the exit has to remove the device promptly.
    EXPECT_TRUE(spinUntil([&] { return !own.lists(hostAddress(2)); }, 2s));
    EXPECT_TRUE(own.fixture().logLines().contains(QStringLiteral("[UDP] Exit announcement from 192.0.2.2")));
    // Host 3 sent no exit and must stay listed.
    EXPECT_TRUE(own.lists(hostAddress(3)));
    stopAll();
}

TEST_F(NetnsAnnounce, HostsFindEachOtherByDnsSdAndALostServiceIsOnlyCheckedAgain)
{
    AnnouncingInstance own(QStringLiteral("mdns"));
    startAll(own, QStringLiteral("mdns"));
    MdnsService& mdns = own.fixture().container().read(mdnsServiceProvider);
    // Resolved services are keyed by the advertised name, which is the device name the instance
    // set from its host number.
    ASSERT_TRUE(spinUntil([&] { return mdns.resolvedServices().contains(QStringLiteral("Host 2")); }, 20s));
    EXPECT_EQ(mdns.resolvedServices().value(QStringLiteral("Host 2")).ip, hostAddress(2));
    // Host 2 may have introduced itself by its own probe first; then its endpoint is known.
    EXPECT_TRUE(loggedOneOf(own,
        { QStringLiteral("[mDNS] Verified Host 2 at 192.0.2.2:41288"),
            QStringLiteral("[mDNS] Using known endpoint Host 2 at 192.0.2.2:41288") }));

    ASSERT_NO_FATAL_FAILURE(commandHostTwo(QStringLiteral("unadvertise"), QStringLiteral("unadvertised")));
    EXPECT_TRUE(spinUntil(
        [&] { return own.fixture().logLines().contains(QStringLiteral("[mDNS] Lost Host 2 at 192.0.2.2")); },
        15s))
        << qPrintable(own.fixture().logLines().join(QLatin1Char('\n')));
    // The loss only makes the heartbeat check the device at once; it still answers.
    spinUntil([] { return false; }, 3s);
    // Still listed after 3 s of running the event loop, time enough for a check to have been made
    // and answered.
    EXPECT_TRUE(own.lists(hostAddress(2)));
    // The service entry is gone while the device stays: the two lists are kept apart.
    EXPECT_FALSE(mdns.resolvedServices().contains(QStringLiteral("Host 2")));
    stopAll();
}

// How long after its start an instance appears in another host's nearby list, by each means
// alone. A benchmark, not a test: bench/discovery_announce_bench.sh runs it and it prints
// its figures; nothing here fails on a slow result.
TEST(NetnsAnnounceBench, TimeUntilAnotherHostListsANewInstance)
{
    // Two hosts are enough here, unlike the tests above, and the environment variable keeps it out
    // of ordinary runs.
    if (netnsHostCount() < 2 || isNetnsPeer()
        || qEnvironmentVariable("WENDARO_BENCH") != QLatin1String("1")) {
        GTEST_SKIP() << "run by bench/discovery_announce_bench.sh";
    }
    // An odd count gives the median a true middle value.
    constexpr int kRounds = 5;
    for (const QString& mode : { QStringLiteral("multicast"), QStringLiteral("mdns") }) {
        // One observer serves all rounds of a mode; only the instance in host 2 is launched anew.
        AnnouncingInstance own(mode);
        QList<qint64> fromLaunch;
        QList<qint64> fromStarted;
        for (int round = 0; round < kRounds; ++round) {
            // Host 2 would otherwise still be listed from the round before, and the measured time
            // would be close to zero.
            own.nearby().clearNearbyDevices();
            // Round 0 of multicast gives "multicast0", so its stop file is
            // announce-multicast0-stop-2.
            const QString tag = mode + QString::number(round);
            QElapsedTimer clock;
            clock.start();
            NetnsPeer peer(2, QStringLiteral("NetnsAnnouncePeer.RunsAnInstanceUntilTold"),
                { { QStringLiteral("MODE"), mode }, { QStringLiteral("TAG"), tag },
                    { QStringLiteral("HOSTS"), QStringLiteral("2") } });
            // Negative means the "started" step has not been seen yet.
            qint64 startedAt = -1;
            const bool listed = spinUntil(
                [&] {
                    // A zero timeout only looks and does not wait, so the check does not delay
                    // noticing that the host is listed.
                    if (startedAt < 0 && peer.waitForStep(QStringLiteral("started"), 0ms)) {
                        startedAt = clock.elapsed();
                    }
                    return own.lists(hostAddress(2));
                },
                30s);
            ASSERT_TRUE(listed) << qPrintable(peer.output());
            fromLaunch.append(clock.elapsed());
            // Listed at 900 ms after a start seen at 600 ms gives 300. If the step was never seen,
            // the -1 becomes 0 and the full 900 counts.
            fromStarted.append(clock.elapsed() - std::max<qint64>(startedAt, 0));
            giveCommand(tag, QStringLiteral("stop"), 2);
            // The old peer must be gone before the next round clears the list, or it could be
            // listed again in place of the new one.
            EXPECT_EQ(peer.waitForExit(20s), 0) << qPrintable(peer.output());
        }
        // Takes a copy because it sorts; the figures printed in brackets keep the order of the
        // rounds. With five values the index is 5 / 2 = 2, the third smallest.
        const auto median = [](QList<qint64> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        const auto join = [](const QList<qint64>& values) {
            QStringList texts;
            for (qint64 value : values) {
                texts.append(QString::number(value));
            }
            return texts.join(QLatin1Char(' '));
        };
        std::printf("BENCH %s: listed by another host %lld ms after the process start (median of %d: %s), "
                    "%lld ms after its server and announcements started (%s)\n",
            qPrintable(mode), static_cast<long long>(median(fromLaunch)), kRounds,
            qPrintable(join(fromLaunch)), static_cast<long long>(median(fromStarted)),
            qPrintable(join(fromStarted)));
        // Output to a pipe or file is buffered, so this makes the figures of one mode appear
        // before the next mode starts.
        std::fflush(stdout);
    }
}

} // namespace
} // namespace wendaro
