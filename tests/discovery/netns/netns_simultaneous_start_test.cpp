// Two computers switched on together: each instance runs the start of its network services
// as the first frame does (discovery follows the network state, then the server starts,
// then the light smart scan), with the default settings, at the same moment as the other
// one in the next test host. Each must list the other without anyone refreshing, and none
// may withdraw its fresh DNS-SD advertisement to register it again.
//
// WENDARO_START_TRIES runs the pair that many times in a row (1 by default); each try
// prints the time each side took, for measuring by hand.

#include "discovery/discovery_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/support/netns_peer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QDateTime>
#include <QElapsedTimer>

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
using testing::spinUntil;

QString hostAddress(int host)
{
    return QStringLiteral("192.0.2.%1").arg(host);
}

// Waits until the wall clock reaches `atMs`, then starts the network services with the
// default settings and waits until the instance lists `otherIp`. Answers the time that took,
// or -1 when it did not come within the bound.
qint64 startAtAndFind(AnnouncementFixture& f, qint64 atMs, const QString& otherIp)
{
    testing::runVoidTask(
        f.settings().setDeviceName(QStringLiteral("Host ") + QString::number(netnsHostNumber())));
    spinUntil([&] { return QDateTime::currentMSecsSinceEpoch() >= atMs; }, 30s);
    QElapsedTimer clock;
    clock.start();
    auto started = startNetworkServices(f.container(), {});
    const auto lists
        = [&] { return f.container().read(nearbyDevicesProvider).state().devices.contains(otherIp); };
    // Generous: both processes may wait for cores on a busy machine.
    const bool found = spinUntil(lists, 60s);
    const qint64 elapsed = clock.elapsed();
    testing::runVoidTask(std::move(started), 60s);
    return found ? elapsed : -1;
}

// What the log of a start may not show: the advertisement withdrawn and registered again.
::testing::AssertionResult advertisedOnce(AnnouncementFixture& f)
{
    const QStringList lines = f.logLines();
    const qsizetype advertised = f.logLinesStartingWith(QStringLiteral("[mDNS] Advertising ")).size();
    const qsizetype withdrawn = f.logLinesStartingWith(QStringLiteral("[mDNS] Stopped advertising")).size();
    if (advertised == 1 && withdrawn == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << advertised << " advertisements, " << withdrawn << " withdrawn:\n"
                                         << qPrintable(lines.join(QLatin1Char('\n')));
}

TEST(NetnsSimultaneousStartPeer, StartsAtTheGivenMomentAndFindsTheFirstHost)
{
    if (!isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsSimultaneousStart in another test host";
    }
    AnnouncementFixture f({ .realDiscovery = true, .localIps = {} });
    announcePeerStep(QStringLiteral("ready"));
    const qint64 elapsed = startAtAndFind(f, peerParameter("AT_MS").toLongLong(), hostAddress(1));
    std::printf(
        "NOTE host %d listed host 1 after %lld ms\n", netnsHostNumber(), static_cast<long long>(elapsed));
    ASSERT_GE(elapsed, 0) << qPrintable(f.logLines().join(QLatin1Char('\n')));
    EXPECT_TRUE(advertisedOnce(f));
    announcePeerStep(QStringLiteral("listed"));
    // The first host may still be waiting for this one: stay up until it has looked.
    spinUntil([] { return false; }, 3s);
}

TEST(NetnsSimultaneousStart, TwoInstancesStartedTogetherFindEachOtherWithoutARefresh)
{
    if (netnsHostCount() < 2 || isNetnsPeer()) {
        GTEST_SKIP() << "runs in two test hosts of tests/netns";
    }
    const int tries = std::max(1, qEnvironmentVariableIntValue("WENDARO_START_TRIES"));
    for (int attempt = 1; attempt <= tries; ++attempt) {
        SCOPED_TRACE(attempt);
        AnnouncementFixture f({ .realDiscovery = true, .localIps = {} });
        // Both start three seconds from now, once the peer's process is up.
        const qint64 atMs = QDateTime::currentMSecsSinceEpoch() + 3000;
        NetnsPeer peer(2,
            QStringLiteral("NetnsSimultaneousStartPeer.StartsAtTheGivenMomentAndFindsTheFirstHost"),
            { { QStringLiteral("AT_MS"), QString::number(atMs) } });
        ASSERT_TRUE(peer.waitForStep(QStringLiteral("ready"), 30s)) << qPrintable(peer.output());
        const qint64 elapsed = startAtAndFind(f, atMs, hostAddress(2));
        std::printf(
            "NOTE try %d: host 1 listed host 2 after %lld ms\n", attempt, static_cast<long long>(elapsed));
        EXPECT_GE(elapsed, 0) << qPrintable(f.logLines().join(QLatin1Char('\n')));
        EXPECT_TRUE(advertisedOnce(f));
        EXPECT_TRUE(peer.waitForStep(QStringLiteral("listed"), 60s)) << qPrintable(peer.output());
        EXPECT_EQ(peer.waitForExit(30s), 0) << qPrintable(peer.output());
        std::printf("%s", qPrintable(peer.output()));
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

} // namespace
} // namespace wendaro
