/*
 * Checks which listed devices a heartbeat round contacts, in what order, and when a silent one is
 * removed. The tests list numbered peers, move the fixture's clock with advance, and read the
 * outcome from the recorded info calls, the device list and the log. A peer answers its check
 * while its address is in the probes' answering map; otherwise the check fails. A round does
 * nothing until serverRuns has been called. The recorded calls add up over rounds, so tests either
 * clear them or compare running totals.
 */
#include "discovery/nearby/nearby_fixture.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::fingerprintOf;
using testing::NearbyConfig;
using testing::NearbyFixture;
using testing::peerDevice;

QString ipOf(int n)
{
    return QStringLiteral("192.168.1.%1").arg(n);
}

// Lists devices 1..count and lets 60 s pass, so that every one of them is due.
void listDueDevices(NearbyFixture& f, int count)
{
    // The clock stands still while listing, so the devices share one time of last contact and only
    // their list order tells them apart.
    for (int n = 1; n <= count; ++n) {
        f.list(peerDevice(ipOf(n), n));
    }
    f.advance(60s);
}

void runRound(NearbyFixture& f)
{
    // Waits until the round has ended, so callers can assert on its checks and removals straight
    // away.
    testing::runVoidTask(f.nearby().heartbeatRound());
}

QStringList checkedIps(NearbyFixture& f)
{
    QStringList ips;
    for (const QString& call : std::as_const(f.probes->infoCalls)) {
        // A recorded call starts with the address and a colon; the part before the first colon is
        // kept, in call order.
        ips.append(call.section(QLatin1Char(':'), 0, 0));
    }
    return ips;
}

TEST(Heartbeat, TicksEveryFifteenSecondsAndChecksWithTheFollowUpTwoSecondsAfterARound)
{
    NearbyFixture f({ .heartbeatPeriod = 60ms, .followUpDelay = 20ms });
    EXPECT_TRUE(f.nearby().heartbeatTimer().isActive());
    EXPECT_FALSE(f.nearby().heartbeatTimer().isSingleShot());
    // The first fixture runs on a shortened period, so the default of 15,000 ms is read from a
    // second one built without options.
    EXPECT_EQ(NearbyFixture().nearby().heartbeatTimer().interval(), 15'000);

    f.serverRuns();
    listDueDevices(f, 1);
    f.probes->answering.insert(ipOf(1), peerDevice(ipOf(1), 1));
    ASSERT_TRUE(testing::spinUntil([&] { return f.probes->infoCalls.size() >= 1; }, 2s))
        << "the timer starts rounds";

    // Lost on DNS-SD while it had announced itself: checked at once, and while its check
    // fails (it may fail twice), again by the follow-up after each round.
    f.nearby().markPresence(fingerprintOf(1), PresenceSource::udp);
    // Both are cleared before the loss is reported, because that starts a check at once: it has to
    // fail, and the wait below must not be met by an earlier call.
    f.probes->answering.clear();
    f.probes->infoCalls.clear();
    f.nearby().markServiceLost(fingerprintOf(1), ipOf(1), 41288);
    ASSERT_TRUE(testing::spinUntil([&] { return f.probes->infoCalls.size() >= 1; }, 1s));
    EXPECT_TRUE(f.nearby().isKnownIp(ipOf(1))) << "an announced device survives its first failed check";
    EXPECT_TRUE(testing::spinUntil([&] { return f.nearby().isFollowUpPending(); }, 1s));
    ASSERT_TRUE(testing::spinUntil([&] { return !f.nearby().isKnownIp(ipOf(1)); }, 2s));
    EXPECT_TRUE(
        f.logContains(QStringLiteral("[TCP] Removed Peer 1, 192.168.1.1 after 2 failed heartbeat checks")));
    EXPECT_FALSE(f.nearby().isFollowUpPending()) << "removal clears the last due mark and its follow-up";
}

TEST(Heartbeat, RemovesASilentDeviceAfterOneFailedCheckOrTwoWhenItAnnouncedItself)
{
    NearbyFixture f;
    f.serverRuns();
    // Neither address is put in the answering map, so every check in this test fails.
    listDueDevices(f, 2);
    f.nearby().markPresence(fingerprintOf(2), PresenceSource::mdns);

    // Device 1 is due; device 2 announced itself and was heard from 60 s ago.
    runRound(f);
    EXPECT_EQ(f.listedIps(), QStringList { ipOf(2) });
    EXPECT_TRUE(
        f.logContains(QStringLiteral("[TCP] Removed Peer 1, 192.168.1.1 after 1 failed heartbeat checks")));
    EXPECT_EQ(f.probes->infoCalls.size(), 1);

    // Announced within 300 s: checked once in 180 s, and removed at the second failure.
    f.advance(121s);
    // Device 2 was last in contact when listed, 181 s ago, and announced itself 121 s ago. It is
    // therefore due, and this first failure leaves it listed.
    runRound(f);
    EXPECT_EQ(f.probes->infoCalls.size(), 2);
    EXPECT_EQ(f.listedIps(), QStringList { ipOf(2) });
    // Renews the announcement, which would otherwise be 301 s old in the last round and outside
    // the 300 s. It does not reset the failure count: the next failed check still removes the
    // device. At 179 s after the last check nothing is sent, at 180 s the check goes out.
    f.nearby().markPresence(fingerprintOf(2), PresenceSource::udp);
    f.advance(179s);
    runRound(f);
    EXPECT_EQ(f.probes->infoCalls.size(), 2);
    f.advance(1s);
    runRound(f);
    EXPECT_EQ(f.probes->infoCalls.size(), 3);
    EXPECT_TRUE(f.listedIps().isEmpty());
    // Removal takes the presence record along with the list entry.
    EXPECT_EQ(f.nearby().presenceOf(fingerprintOf(2)), nullptr);
}

TEST(Heartbeat, ChecksAtMostOneBatchPerRoundInListOrder)
{
    struct Case {
        bool desktop;
        int listed;
        // Inclusive range of devices to report as lost; 0 and -1 mark none, since the loop below
        // needs n to be at least 1. In the last case 3 to 12 are marked: the first eight fill the
        // desktop batch, then 11 and 12 go ahead of the unmarked 1 and 2.
        int firstDueMarked;
        int lastDueMarked;
        QList<int> firstRound;
        QList<int> secondRound;
    };
    const QList<Case> cases {
        { true, 12, 0, -1, { 1, 2, 3, 4, 5, 6, 7, 8 }, { 9, 10, 11, 12 } },
        { false, 6, 0, -1, { 1, 2, 3, 4 }, { 5, 6 } },
        // Due-marked devices come first, and only they when they fill the batch.
        { true, 12, 3, 12, { 3, 4, 5, 6, 7, 8, 9, 10 }, { 11, 12, 1, 2 } },
    };
    for (const Case& c : cases) {
        NearbyFixture f({ .desktop = c.desktop });
        for (int n = 1; n <= c.listed; ++n) {
            // Every device answers, so none is removed and those checked in the first round are no
            // longer due in the second.
            f.probes->answering.insert(ipOf(n), peerDevice(ipOf(n), n));
        }
        listDueDevices(f, c.listed);
        // Marked while the server is stopped, so that the mark starts no round yet.
        for (int n = c.firstDueMarked; n >= 1 && n <= c.lastDueMarked; ++n) {
            f.nearby().markServiceLost(fingerprintOf(n), ipOf(n), 41288);
        }
        f.serverRuns();
        f.probes->infoCalls.clear();
        runRound(f);
        QStringList expected;
        for (int n : c.firstRound) {
            expected.append(ipOf(n));
        }
        EXPECT_EQ(checkedIps(f), expected)
            << "desktop " << c.desktop << ", due-marked from " << c.firstDueMarked;
        f.probes->infoCalls.clear();
        runRound(f);
        expected.clear();
        for (int n : c.secondRound) {
            expected.append(ipOf(n));
        }
        EXPECT_EQ(checkedIps(f), expected)
            << "desktop " << c.desktop << ", due-marked from " << c.firstDueMarked;
    }
}

TEST(Heartbeat, RecentlyCheckedDevicesAreNotDue)
{
    NearbyFixture f;
    f.serverRuns();
    f.list(peerDevice(ipOf(1), 1));
    f.advance(20s);
    runRound(f);
    EXPECT_TRUE(f.probes->infoCalls.isEmpty()) << "answered 20 s ago";
    // The skipped round did not restart the count: 20 s and 10 s add up to the 30 s at which an
    // unannounced device falls due.
    f.advance(10s);
    runRound(f);
    EXPECT_EQ(f.probes->infoCalls.size(), 1) << "30 s after the last contact";
}

TEST(Heartbeat, NoRoundWhileTheServerIsStoppedOrAScanOrRefreshRuns)
{
    NearbyFixture f;
    // The device stays due throughout, so a round without calls can only come from the condition
    // being tested.
    listDueDevices(f, 1);
    runRound(f);
    EXPECT_TRUE(f.probes->infoCalls.isEmpty()) << "server stopped";

    f.serverRuns();
    f.nearby().setScanning(true);
    runRound(f);
    EXPECT_TRUE(f.probes->infoCalls.isEmpty()) << "smart scan running";
    f.nearby().setScanning(false);

    testing::ManualGate gate;
    // The closed gate holds the refresh inside its one info call while the round is tried, so the
    // count stays at 1.
    f.probes->gate = &gate;
    auto refresh = testing::startInBackground(f.nearby().refreshKnownDevices(true));
    ASSERT_EQ(f.probes->infoCalls.size(), 1);
    runRound(f);
    EXPECT_EQ(f.probes->infoCalls.size(), 1) << "refresh running";
    gate.open();
    EXPECT_TRUE(testing::spinUntil([&] { return refresh->done; }));
    EXPECT_TRUE(f.nearby().heartbeatTimer().isActive());
}

TEST(Heartbeat, DevicesWithoutSignOfLifeForTenMinutesAreDroppedWithoutACheck)
{
    NearbyFixture f;
    f.serverRuns();
    f.list(peerDevice(ipOf(1), 1));
    f.advance(601s);
    // Listed after the clock has moved, so device 2 is fresh and not due. Device 1, at 601 s, is
    // past the limit and goes without a call or a removal line in the log.
    f.list(peerDevice(ipOf(2), 2));
    runRound(f);
    EXPECT_EQ(f.listedIps(), QStringList { ipOf(2) });
    EXPECT_TRUE(f.probes->infoCalls.isEmpty());
    EXPECT_FALSE(f.logContains(QStringLiteral("[TCP] Removed")));
}

TEST(Heartbeat, ServiceLostForAnUnlistedDeviceOnlyForgetsItsDnsSdSighting)
{
    NearbyFixture f;
    f.serverRuns();
    f.nearby().markPresence(fingerprintOf(5), PresenceSource::mdns);
    // The second sighting keeps the record alive once the DNS-SD one is forgotten, so the test can
    // look at both fields.
    f.nearby().markPresence(fingerprintOf(5), PresenceSource::udp);
    f.nearby().markServiceLost(fingerprintOf(5), ipOf(5), 41288);
    const PresenceRecord* record = f.nearby().presenceOf(fingerprintOf(5));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->lastMdns.has_value());
    EXPECT_TRUE(record->lastUdp.has_value());
    EXPECT_FALSE(f.nearby().isDue(fingerprintOf(5)));
    EXPECT_FALSE(f.nearby().isFollowUpPending());
    EXPECT_TRUE(f.probes->infoCalls.isEmpty());
}

} // namespace
} // namespace wendaro
