/*
 * Drives the real nearby-devices notifier through NearbyFixture and checks its list, its presence
 * records and its hello probes. Devices enter either directly through list(), as if they had just
 * answered, or through probeHello(), which asks the fake probes and records what they return.
 * Ageing rules are tested by moving the fixture's clock, so five minutes pass without waiting.
 * Overlapping probes are tested by holding the fake's answers on a gate: start the tasks, check or
 * cancel while they hang, open the gate, then wait for the outcomes. Each test builds its own
 * fixture, so no list or log carries over.
 */
#include "discovery/nearby/nearby_fixture.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::NearbyFixture;
using testing::peerDevice;

const QString kA = QStringLiteral("192.168.1.20");
const QString kB = QStringLiteral("192.168.1.21");

// Follows one fingerprint through a repeat, a move and a replacement. The counter is raised by the
// state watcher, so it tells a real list change from an update of the presence record alone.
TEST(NearbyDevices, RecordDeviceMergesByFingerprintAndAddress)
{
    NearbyFixture f;
    int changes = 0;
    f.nearby().watch(&f.nearby(), [&](const NearbyDevicesState&) { ++changes; });

    Device first = peerDevice(kA, 1);
    first.fingerprint = first.fingerprint.toUpper();
    f.list(first);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.nearby().deviceAt(kA)->fingerprint, testing::fingerprintOf(1))
        << "fingerprints are kept in lower case";
    EXPECT_TRUE(f.logContains(QStringLiteral("[TCP] Discovered Peer 1, 192.168.1.20")));

    // The same device again: no change, but its presence is reset and its due mark cleared.
    f.nearby().markServiceLost(testing::fingerprintOf(1), kA, 41288);
    // Losing the service marks the device as due without touching the list: the counter still
    // reads 1 further down. The assertion also makes sure that the later "not due" result comes
    // from the new contact and not from a mark that was never set.
    ASSERT_TRUE(f.nearby().isDue(testing::fingerprintOf(1)));
    // Without this step the first contact and the second would carry the same time, and the
    // lastContact check below could not tell them apart.
    f.advance(5s);
    f.list(peerDevice(kA, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(f.nearby().isDue(testing::fingerprintOf(1)));
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(1))->lastContact, f.clock);
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(1))->failedChecks, 0);

    // The fingerprint answers from a new address: moved in one change.
    f.list(peerDevice(kB, 1));
    // Two, not three: had the move been a removal followed by an insertion, the watcher would have
    // been called for each and seen a list without the device in between.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(f.listedIps(), QStringList { kB });
    EXPECT_TRUE(f.logContains(QStringLiteral("[TCP] Updated Peer 1, 192.168.1.20 => 192.168.1.21")));

    // Another fingerprint at that address replaces the device there.
    f.list(peerDevice(kB, 2));
    EXPECT_EQ(f.listedIps(), QStringList { kB });
    // Peer 1 is gone from the list altogether here, since its only address was taken over. An
    // address holds one device, whichever fingerprint was recorded there last.
    EXPECT_EQ(f.nearby().deviceAt(kB)->fingerprint, testing::fingerprintOf(2));
}

// The order of first listing has to survive an update in place but not a move to another address.
TEST(NearbyDevices, ListKeepsTheOrderInWhichDevicesWereFirstListed)
{
    NearbyFixture f;
    for (const char* ip : { "192.168.1.30", "192.168.1.4", "192.168.1.200" }) {
        f.list(peerDevice(
            QString::fromLatin1(ip), QString::fromLatin1(ip).section(QLatin1Char('.'), 3).toInt()));
    }
    Device renamed = peerDevice(QStringLiteral("192.168.1.4"), 4);
    renamed.alias = QStringLiteral("Renamed");
    f.list(renamed);
    EXPECT_EQ(f.listedIps(),
        (QStringList { QStringLiteral("192.168.1.30"), QStringLiteral("192.168.1.4"),
            QStringLiteral("192.168.1.200") }));
    // The state itself holds that order, which the Browse tab lists from.
    EXPECT_EQ(f.nearby().state().devices.keys(), f.listedIps());

    // A device that moves to a new address is listed last; the others keep their places.
    f.list(peerDevice(QStringLiteral("192.168.1.5"), 30));
    EXPECT_EQ(f.nearby().state().devices.keys(),
        (QStringList {
            QStringLiteral("192.168.1.4"), QStringLiteral("192.168.1.200"), QStringLiteral("192.168.1.5") }));
}

TEST(NearbyDevices, RemoveByIpChecksAnExpectedFingerprintWithoutRegardToCase)
{
    NearbyFixture f;
    f.list(peerDevice(kA, 1));
    // The expected fingerprint guards the removal: an exit naming peer 2 must not take peer 1 off
    // the list merely because the address matches. The refusal shows in the result, in the log and
    // in the entry that stays.
    EXPECT_FALSE(f.nearby().removeDeviceByIp(kA, testing::fingerprintOf(2)));
    EXPECT_TRUE(f.logContains(
        QStringLiteral("[UDP] Ignored exit announcement from 192.168.1.20 with mismatched fingerprint")));
    EXPECT_TRUE(f.nearby().isKnownIp(kA));

    EXPECT_TRUE(f.nearby().removeDeviceByIp(kA, testing::fingerprintOf(1).toUpper()));
    EXPECT_FALSE(f.nearby().isKnownIp(kA));
    // Removal takes the presence record along with the list entry, so nothing remembered about the
    // device outlives it.
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(1)), nullptr);
    // Nothing is listed at the address any more, so a second removal reports false, even with no
    // fingerprint to compare.
    EXPECT_FALSE(f.nearby().removeDeviceByIp(kA));
}

TEST(NearbyDevices, RecordingAPairedDeviceUpdatesItsStoredAddress)
{
    NearbyFixture f;
    FavoriteDevice paired;
    paired.id = QStringLiteral("id-1");
    paired.fingerprint = testing::fingerprintOf(1);
    paired.ip = QStringLiteral("10.0.0.9");
    paired.port = 5000;
    paired.alias = QStringLiteral("Old");
    paired.deviceType = DeviceType::windows;
    paired.editedAlias = QStringLiteral("Mine");
    testing::runVoidTask(f.favorites().dispatch(SaveFavoriteDeviceAction { paired }));

    f.list(peerDevice(kA, 1));
    // list() returns before the stored entry is known to be written, so the test waits for the new
    // address instead of reading the favorites at once.
    ASSERT_TRUE(testing::spinUntil([&] { return f.favorites().state().value(0).ip == kA; }));
    const FavoriteDevice updated = f.favorites().state().value(0);
    // Port and alias follow what the device reports: 5000 becomes 41288 and "Old" becomes "Peer
    // 1". The alias the user edited is kept, as the device knows nothing of it.
    EXPECT_EQ(updated.port, 41288);
    EXPECT_EQ(updated.alias, QStringLiteral("Peer 1"));
    EXPECT_EQ(updated.editedAlias, QStringLiteral("Mine"));
}

// Covers both ways of saving a hello: joining one that is still in flight, and reusing a listed
// device that answered less than five seconds ago.
TEST(NearbyDevices, HelloProbesToOneEndpointAreSharedAndReusedForFiveSeconds)
{
    NearbyFixture f;
    testing::ManualGate gate;
    f.probes->gate = &gate;
    f.probes->answering.insert(kA, peerDevice(kA, 1));

    auto first = std::make_shared<testing::TaskOutcome<std::optional<Device>>>();
    auto second = std::make_shared<testing::TaskOutcome<std::optional<Device>>>();
    testing::collectTask(f.nearby().probeHello(kA, 41288, testing::fingerprintOf(1)), first);
    // This caller names no fingerprint while the first one does, yet both share one request.
    // Sharing goes by address and port, and the expectation is checked for each caller.
    testing::collectTask(f.nearby().probeHello(kA, 41288), second);
    // The gate stays open from here on, so the later hellos in this test pass it without being
    // held.
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(f.probes->helloCalls.size(), 1);
    ASSERT_TRUE(first->value && *first->value && second->value && *second->value);
    EXPECT_EQ((*second->value)->fingerprint, testing::fingerprintOf(1));
    EXPECT_TRUE(f.nearby().isKnownIp(kA));

    f.advance(3s);
    EXPECT_TRUE(testing::runTask(f.nearby().probeHello(kA, 41288)).has_value());
    EXPECT_EQ(f.probes->helloCalls.size(), 1) << "within 5 s the listed device is reused";

    // A cached device with another fingerprint than expected is not handed out, and stays.
    EXPECT_FALSE(testing::runTask(f.nearby().probeHello(kA, 41288, testing::fingerprintOf(7))).has_value());
    EXPECT_TRUE(
        f.logContains(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from 192.168.1.20")));
    EXPECT_TRUE(f.nearby().isKnownIp(kA));

    // 3 s + 3 s = 6 s since the answer, past the five-second limit. The reuse at 3 s did not renew
    // the age, or the device would now count as 3 s old and be reused again.
    f.advance(3s);
    testing::runTask(f.nearby().probeHello(kA, 41288));
    EXPECT_EQ(f.probes->helloCalls.size(), 2) << "6 s after the first, a new hello goes out";

    // Once the list is emptied the address is probed again at once.
    f.nearby().clearNearbyDevices();
    // The clock has not moved since the last hello, so age alone would allow reuse. The third
    // hello shows that the reuse depends on the device being listed.
    testing::runTask(f.nearby().probeHello(kA, 41288));
    EXPECT_EQ(f.probes->helloCalls.size(), 3);
}

// Peer 1 is listed at kA and would answer from kB, which normally counts as a move. A late answer
// nobody wants any more must leave it at kA.
TEST(NearbyDevices, AnAnswerToAGivenUpHelloDoesNotMoveTheDevice)
{
    NearbyFixture f;
    f.list(peerDevice(kA, 1));
    testing::ManualGate gate;
    f.probes->gate = &gate;
    f.probes->answering.insert(kB, peerDevice(kB, 1));

    const auto cancel = std::make_shared<ProbeCancel>();
    auto outcome = std::make_shared<testing::TaskOutcome<std::optional<Device>>>();
    testing::collectTask(f.nearby().probeHello(kB, 41288, testing::fingerprintOf(1), cancel), outcome);
    // Cancelled while the probe hangs on the gate, so the answer arrives after the caller has
    // given up.
    cancel->cancel();
    gate.open(); // this fake answers whether cancelled or not
    ASSERT_TRUE(testing::spinUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value);
    EXPECT_FALSE(outcome->value->has_value());
    EXPECT_EQ(f.listedIps(), QStringList { kA });

    // Given up before it started: nothing is sent.
    EXPECT_FALSE(testing::runTask(f.nearby().probeHello(kB, 5000, std::nullopt, cancel)).has_value());
    EXPECT_EQ(f.probes->helloCalls, QStringList { QStringLiteral("192.168.1.21:41288") });
}

// One request serves two callers, and each may leave separately. It is aborted when the last of
// them gives up, and its answer is recorded as long as one still waits.
TEST(NearbyDevices, AHelloGoesOnForTheCallersThatStillWaitWhenOneGivesUp)
{
    // joinerGivesUp needs joinerHasToken, since the joiner is cancelled through that token. A
    // joiner without one cannot leave, so it keeps the request alive until the answer.
    struct Case {
        const char* name;
        bool starterGivesUp;
        bool joinerGivesUp;
        bool joinerHasToken;
    };
    const Case cases[] = {
        { "the starter gives up, the joiner waits", true, false, false },
        { "the joiner gives up, the starter waits", false, true, true },
        { "a joiner with a token that keeps it", true, false, true },
        { "both give up", true, true, true },
    };
    for (const Case& c : cases) {
        NearbyFixture f;
        // A new gate for each case, declared after the fixture that points to it. The pointer is
        // plain, so both tasks have to finish before the pass ends.
        testing::ManualGate gate;
        f.probes->gate = &gate;
        f.probes->answering.insert(kB, peerDevice(kB, 1));
        const auto starterCancel = std::make_shared<ProbeCancel>();
        const ProbeCancelToken joinerCancel = c.joinerHasToken ? std::make_shared<ProbeCancel>() : nullptr;
        auto starter = std::make_shared<testing::TaskOutcome<std::optional<Device>>>();
        auto joiner = std::make_shared<testing::TaskOutcome<std::optional<Device>>>();
        testing::collectTask(
            f.nearby().probeHello(kB, 41288, testing::fingerprintOf(1), starterCancel), starter);
        // The gate is still closed, so this call finds the starter's request in flight and joins
        // it.
        testing::collectTask(
            f.nearby().probeHello(kB, 41288, testing::fingerprintOf(1), joinerCancel), joiner);
        if (c.starterGivesUp)
            starterCancel->cancel();
        if (c.joinerGivesUp)
            joinerCancel->cancel();
        const bool someoneWaits = !c.starterGivesUp || !c.joinerGivesUp;
        // Checked before the gate opens, because the abort has to come from the last cancel and
        // not from the answer. In the first case the starter cancels and the count stays 0, so the
        // starter's own token cannot be what aborts the shared request.
        EXPECT_EQ(f.probes->aborts, someoneWaits ? 0 : 1) << c.name;
        gate.open();
        ASSERT_TRUE(testing::spinUntil([&] { return starter->done && joiner->done; })) << c.name;
        ASSERT_TRUE(starter->value && joiner->value) << c.name;
        EXPECT_EQ(f.probes->helloCalls.size(), 1) << c.name;
        // Each caller's result follows its own choice. In the third case the starter gets nothing
        // while the joiner gets the device, from the same single hello.
        EXPECT_EQ(starter->value->has_value(), !c.starterGivesUp) << c.name;
        EXPECT_EQ(joiner->value->has_value(), !c.joinerGivesUp) << c.name;
        EXPECT_EQ(f.nearby().isKnownIp(kB), someoneWaits) << c.name << ": recorded for whoever waits";
    }
}

TEST(NearbyDevices, PresenceOfAnUnlistedFingerprintIsPrunedAfterFiveMinutesWithoutAnnouncement)
{
    NearbyFixture f;
    const QString silent = testing::fingerprintOf(9);
    f.nearby().markPresence(silent, PresenceSource::udp);
    f.list(peerDevice(kA, 1));
    // Makes sure the record existed, otherwise its absence after the prune would prove nothing.
    ASSERT_NE(f.nearby().presenceOf(silent), nullptr);

    // One second past the limit of 300 s. Peer 1 is just as old, but its record stays because it
    // is listed.
    f.advance(301s);
    f.nearby().markPresence(testing::fingerprintOf(8), PresenceSource::mdns); // starts a prune
    EXPECT_EQ(f.nearby().presenceOf(silent), nullptr);
    EXPECT_NE(f.nearby().presenceOf(testing::fingerprintOf(1)), nullptr) << "records of listed devices stay";

    // Announcements prune at most once in 30 s: 304 s after its announcement the record
    // still stands when the last prune ran 5 s ago.
    f.advance(299s);
    // At 600 s a prune runs, but the record of 8, made at 301 s, is 299 s old and stays. At 605 s
    // it is 304 s old, yet the last prune was 5 s ago, so none runs. At 635 s the gap is 35 s, a
    // prune runs again and the record goes.
    f.nearby().markPresence(silent, PresenceSource::udp);
    f.advance(5s);
    f.nearby().markPresence(silent, PresenceSource::udp);
    EXPECT_NE(f.nearby().presenceOf(testing::fingerprintOf(8)), nullptr);
    f.advance(30s);
    f.nearby().markPresence(silent, PresenceSource::udp);
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(8)), nullptr);
}

// With room for three, a newcomer pushes out the unpaired device whose last answer is oldest. Peer
// 1 is paired and so exempt, although it is the oldest of all.
TEST(NearbyDevices, AFullListMakesRoomByTheUnpairedDeviceSeenLongestAgo)
{
    NearbyFixture f({ .maxDevices = 3 });
    const auto ip = [](int n) { return QStringLiteral("10.0.0.%1").arg(n); };
    FavoriteDevice paired;
    paired.id = QStringLiteral("id-1");
    paired.fingerprint = testing::fingerprintOf(1);
    paired.ip = ip(1);
    paired.port = 41288;
    paired.alias = QStringLiteral("Peer 1");
    paired.deviceType = DeviceType::windows;
    testing::runVoidTask(f.favorites().dispatch(SaveFavoriteDeviceAction { paired }));

    // The paired device is seen first, so longest ago of all.
    for (int n = 1; n <= 3; ++n) {
        f.list(peerDevice(ip(n), n));
        f.advance(1s);
    }
    f.list(peerDevice(ip(2), 2)); // seen again: now the newest
    f.advance(1s);
    // Peer 3 last answered at 2 s and peer 2 at 3 s. The announcement of peer 3 at 4 s does not
    // count as an answer, so peer 3 is still the one to go.
    f.nearby().markPresence(testing::fingerprintOf(3), PresenceSource::udp);

    f.list(peerDevice(ip(4), 4));
    EXPECT_EQ(f.listedIps(), (QStringList { ip(1), ip(2), ip(4) }));
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(3)), nullptr) << "its sightings go with it";
    EXPECT_FALSE(f.nearby().lastSeenAt(ip(3)).has_value());
    EXPECT_TRUE(f.logContains(QStringLiteral("[TCP] Removed Peer 3, 10.0.0.3: the nearby list is full")));

    // A listed device that moves, or one that takes the place of another at its address,
    // pushes nobody out.
    f.advance(1s);
    // Both steps leave the count at three: peer 4 moves from ip(4) to ip(5), then peer 6 replaces
    // peer 2 at ip(2) and keeps its place in the order. Neither needs room, so nothing is evicted.
    f.list(peerDevice(ip(5), 4));
    f.list(peerDevice(ip(2), 6));
    EXPECT_EQ(f.listedIps(), (QStringList { ip(1), ip(2), ip(5) }));

    // Once only paired devices would be left to go, a newcomer is listed beside them.
    f.favorites().setState({});
    for (int n : { 2, 4 }) {
        paired.id = QStringLiteral("id-%1").arg(n);
        // Pairing goes by fingerprint, and ip(2) now belongs to peer 6, so 6 is paired here and
        // not 2.
        paired.fingerprint = testing::fingerprintOf(n == 2 ? 6 : 4);
        testing::runVoidTask(f.favorites().dispatch(SaveFavoriteDeviceAction { paired }));
    }
    paired.fingerprint = testing::fingerprintOf(1);
    testing::runVoidTask(f.favorites().dispatch(SaveFavoriteDeviceAction { paired }));
    f.list(peerDevice(ip(7), 7));
    EXPECT_EQ(f.listedIps(), (QStringList { ip(1), ip(2), ip(5), ip(7) }));
}

// Two separate bounds: one on presence records for fingerprints that are not listed, one on hellos
// waiting for an answer.
TEST(NearbyDevices, SightingsOfStrangersAreBounded)
{
    NearbyFixture f;
    // Announcements name fingerprints nobody answers for: past the bound they leave no record.
    for (int n = 0; n < kMaxPresenceRecords + 50; ++n)
        f.nearby().markPresence(testing::fingerprintOf(1000 + n), PresenceSource::udp);
    // This is the first fingerprint past the bound. It is refused rather than taking the place of
    // an older record, as the very first one is still there.
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(1000 + kMaxPresenceRecords)), nullptr);
    EXPECT_NE(f.nearby().presenceOf(testing::fingerprintOf(1000)), nullptr);
    // Once the old ones are pruned there is room again.
    f.advance(301s);
    // The table is full when this call starts, so it has to prune before it checks the bound, or
    // the new record would be refused.
    f.nearby().markPresence(testing::fingerprintOf(5000), PresenceSource::udp);
    EXPECT_NE(f.nearby().presenceOf(testing::fingerprintOf(5000)), nullptr);
    EXPECT_EQ(f.nearby().presenceOf(testing::fingerprintOf(1000)), nullptr);

    // Hellos to endpoints nobody answers at: at most so many wait at once, the others are
    // not sent.
    testing::ManualGate gate;
    f.probes->gate = &gate;
    QList<std::shared_ptr<testing::TaskOutcome<std::optional<Device>>>> probes;
    for (int n = 0; n < kMaxHellosInFlight + 10; ++n) {
        probes.append(std::make_shared<testing::TaskOutcome<std::optional<Device>>>());
        // Addresses repeat after 250, but the port differs for each n. Equal endpoints would join
        // one hello and the count would fall short of the bound.
        testing::collectTask(
            f.nearby().probeHello(QStringLiteral("10.1.0.%1").arg(n % 250), 5000 + n), probes.last());
    }
    // Counted while the gate is closed, so none of the sent hellos has been answered and freed its
    // place.
    EXPECT_EQ(f.probes->helloCalls.size(), kMaxHellosInFlight);
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] {
        return std::all_of(probes.cbegin(), probes.cend(), [](const auto& probe) { return probe->done; });
    }));
    // With the earlier ones answered, a new one goes out.
    testing::runTask(f.nearby().probeHello(QStringLiteral("10.2.0.1"), 5000));
    EXPECT_EQ(f.probes->helloCalls.size(), kMaxHellosInFlight + 1);
}

TEST(NearbyDevices, ProbesYieldNothingOnceNotDiscoverable)
{
    NearbyFixture f;
    // The peer would answer, so the empty results below come from the state and not from a silent
    // address.
    f.probes->answering.insert(kA, peerDevice(kA, 1));
    f.nearby().setState(f.nearby().state().with(&NearbyDevicesState::discoverable, false));
    EXPECT_FALSE(testing::runTask(f.nearby().probeHello(kA, 41288)).has_value());
    EXPECT_FALSE(testing::runTask(f.nearby().requestDevice(kA, 41288)).has_value());
    // The second half of the pair that checkDevice() returns holds the device, if one answered.
    EXPECT_FALSE(
        testing::runTask(f.nearby().checkDevice(kA, 41288, testing::fingerprintOf(1))).second.has_value());
    EXPECT_TRUE(f.probes->helloCalls.isEmpty() && f.probes->infoCalls.isEmpty());
}

} // namespace
} // namespace wendaro
