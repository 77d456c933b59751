// A peer that vanishes without a goodbye: its process, its avahi-daemon and its link go at
// once, as when a laptop is unplugged and closed. Nothing tells the other side; only its
// heartbeat finds out, and an announced device stays listed until the window of its last
// announcement has passed (kRecentAnnouncementUs, 300 s today): inside the window it is
// checked every 180 s and one failed check does not remove it. The observer checks in real
// time that the listing stays, then moves its own clock on to the moments the heartbeat
// decides, so the whole window is seen in seconds rather than five minutes.
//
// Taking a host down cannot be undone inside one run of the harness, so tests/CMakeLists.txt
// runs this once per direction, naming the host that vanishes in WENDARO_VANISHING_HOST.

#include "discovery/heartbeat/presence_record.h"
#include "discovery/support/netns_instance.h"
#include "discovery/support/netns_peer.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>
#include <QProcess>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::announcePeerStep;
using testing::isNetnsPeer;
using testing::netnsHostCount;
using testing::NetnsInstance;
using testing::NetnsPeer;
using testing::peerParameter;
using testing::spinUntil;

QString addressOf(int host)
{
    return QStringLiteral("192.0.2.%1").arg(host);
}

// The host's link, then its daemon and the instance, all before any of them could say
// goodbye.
::testing::AssertionResult takeHostDown(int host, qint64 instancePid)
{
    if (QProcess::execute(QStringLiteral("in-host"),
            { QString::number(host), QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                QStringLiteral("eth0"), QStringLiteral("down") })
        != 0) {
        return ::testing::AssertionFailure() << "could not take the link of host " << host << " down";
    }
    QFile pidFile(qEnvironmentVariable("NETNS_RUN_DIR") + QStringLiteral("/h%1/avahi.pid").arg(host));
    const qint64 daemonPid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    if (daemonPid <= 0 || instancePid <= 0) {
        return ::testing::AssertionFailure() << "no pid of the daemon or the instance of host " << host;
    }
    if (::kill(pid_t(daemonPid), SIGKILL) != 0 || ::kill(pid_t(instancePid), SIGKILL) != 0) {
        return ::testing::AssertionFailure() << "could not stop the daemon or the instance of host " << host;
    }
    return ::testing::AssertionSuccess();
}

TEST(NetnsVanishedPeerVictim, RunsUntilTakenDown)
{
    if (!isNetnsPeer() || peerParameter("ROLE") != QLatin1String("victim")) {
        GTEST_SKIP() << "started by NetnsVanishedPeer in another process";
    }
    NetnsInstance instance(QStringLiteral("defaults"));
    ASSERT_GT(instance.port(), 0);
    announcePeerStep(QStringLiteral("started"));
    // Taken down long before this ends.
    spinUntil([] { return false; }, 150s);
}

TEST(NetnsVanishedPeerObserver, ListsTheVanishedPeerUntilTheAnnouncedWindowEnds)
{
    if (!isNetnsPeer() || peerParameter("ROLE") != QLatin1String("observer")) {
        GTEST_SKIP() << "started by NetnsVanishedPeer in another test host";
    }
    const int victimHost = peerParameter("VICTIM_HOST").toInt();
    const QString victimIp = addressOf(victimHost);
    auto offsetUs = std::make_shared<DiscoveryTime>(0);
    NetnsInstance own(QStringLiteral("defaults"),
        [offsetUs] { return QDateTime::currentMSecsSinceEpoch() * 1000 + *offsetUs; });
    NearbyDevicesNotifier& nearby = own.nearby();
    ASSERT_TRUE(spinUntil([&] { return own.lists(victimIp); }, 40s)) << qPrintable(own.log());
    const QString fingerprint = nearby.deviceAt(victimIp)->fingerprint;
    // Both means of discovery have had their say.
    spinUntil([&] { return own.resolvedAt(victimHost, victimIp); }, 20s);
    spinUntil([] { return false; }, 2s);

    const DiscoveryTime vanishedAt = nearby.now();
    ASSERT_TRUE(takeHostDown(victimHost, peerParameter("VICTIM_PID").toLongLong()));
    EXPECT_FALSE(spinUntil([&] { return !own.lists(victimIp); }, 20s))
        << "removed without its window having passed\n"
        << qPrintable(own.log());

    const PresenceRecord* record = nearby.presenceOf(fingerprint);
    ASSERT_TRUE(record && latestAnnouncement(*record) && record->lastCheck) << qPrintable(own.log());
    const DiscoveryTime windowEnd = *latestAnnouncement(*record) + kRecentAnnouncementUs;
    const DiscoveryTime firstCheck = *record->lastCheck + kAnnouncedCheckIntervalUs + kSecondUs;
    // The window began with an announcement heard before the peer vanished.
    EXPECT_LE(windowEnd - vanishedAt, kRecentAnnouncementUs);
    EXPECT_GT(windowEnd - vanishedAt, kRecentAnnouncementUs - 90 * kSecondUs);

    // One heartbeat round of the observer at the given time of its clock.
    const auto roundAt = [&](DiscoveryTime at) {
        *offsetUs += at - nearby.now();
        EXPECT_TRUE(spinUntil([&] { return !nearby.isHeartbeatRunning(); }, 30s));
        nearby.heartbeatTick();
        EXPECT_TRUE(spinUntil([&] { return !nearby.isHeartbeatRunning(); }, 30s));
    };
    roundAt(firstCheck);
    EXPECT_TRUE(own.lists(victimIp)) << "an announced device outlives one failed check\n"
                                     << qPrintable(own.log());
    ASSERT_TRUE(nearby.presenceOf(fingerprint));
    EXPECT_EQ(nearby.presenceOf(fingerprint)->failedChecks, 1);
    roundAt(windowEnd - kSecondUs);
    EXPECT_TRUE(own.lists(victimIp)) << qPrintable(own.log());
    roundAt(windowEnd + kSecondUs);
    EXPECT_FALSE(own.lists(victimIp)) << qPrintable(own.log());
    EXPECT_TRUE(own.fixture().logLines().contains(
        QStringLiteral("[TCP] Removed Host %1, %2 after 2 failed heartbeat checks")
            .arg(victimHost)
            .arg(victimIp)))
        << qPrintable(own.log());
    // The timer's rounds come every 15 s, so the removal is up to that much later.
    std::printf("NOTE host %d lists host %d for %lld s after it vanished without a goodbye (its announced "
                "window ends %lld s after; the heartbeat's next round removes it)\n",
        testing::netnsHostNumber(), victimHost,
        static_cast<long long>((windowEnd + kSecondUs - vanishedAt) / kSecondUs),
        static_cast<long long>((windowEnd - vanishedAt) / kSecondUs));
    std::fflush(stdout);
    announcePeerStep(QStringLiteral("done"));
}

TEST(NetnsVanishedPeer, StaysListedUntilTheAnnouncedWindowEnds)
{
    const int victimHost = qEnvironmentVariableIntValue("WENDARO_VANISHING_HOST");
    if (netnsHostCount() < 2 || isNetnsPeer() || victimHost < 1 || victimHost > 2) {
        GTEST_SKIP() << "runs in the test hosts that tests/CMakeLists.txt builds";
    }
    NetnsPeer victim(victimHost, QStringLiteral("NetnsVanishedPeerVictim.RunsUntilTakenDown"),
        { { QStringLiteral("ROLE"), QStringLiteral("victim") } });
    ASSERT_TRUE(victim.waitForStep(QStringLiteral("started"), 60s)) << qPrintable(victim.output());
    NetnsPeer observer(3 - victimHost,
        QStringLiteral("NetnsVanishedPeerObserver.ListsTheVanishedPeerUntilTheAnnouncedWindowEnds"),
        { { QStringLiteral("ROLE"), QStringLiteral("observer") },
            { QStringLiteral("VICTIM_HOST"), QString::number(victimHost) },
            { QStringLiteral("VICTIM_PID"), QString::number(victim.pid()) } });
    EXPECT_TRUE(observer.waitForStep(QStringLiteral("done"), 200s)) << qPrintable(observer.output());
    EXPECT_EQ(observer.waitForExit(20s), 0) << qPrintable(observer.output());
    for (const QString& line : observer.output().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("NOTE "))) {
            std::printf("%s\n", qPrintable(line));
        }
    }
    EXPECT_EQ(victim.waitForExit(20s), -1) << "taken down, it never ends by itself";
}

} // namespace
} // namespace wendaro
