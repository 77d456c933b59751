/*
 * Drives the multicast service through a fixture whose server state, nearby list, clock and
 * interfaces are set by the test. Incoming payloads are handed straight to the service, and
 * recorded probes, presence marks and "[UDP]" log lines show what it made of them. Outgoing
 * announcements are aimed at a loopback socket, so the datagrams can be counted and compared. The
 * queue and cache tests move the same service through restarts and clock steps; time-based rules
 * depend on the test's clock and not on real waiting.
 */
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/multicast/multicast_service.h"

#include <gtest/gtest.h>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::AnnouncementFixture;
using testing::runTask;
using testing::runVoidTask;
using testing::spinUntil;

const QString kPeer = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c");
const QHostAddress kSender(QStringLiteral("192.0.2.7"));

// What a probe was asked to do. The defaulted equality lets whole lists of calls be compared, so
// an extra, missing or reordered probe fails a test.
struct Probe {
    QString ip;
    int port = 0;
    std::optional<QString> fingerprint;
    bool operator==(const Probe&) const = default;
};

// Binding to port 0 lets the system pick. The socket closes on return, so the result is a number
// that was free a moment ago, not a reservation.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// The index is looked up by name at run time because the system assigns it; the name "lo" ties
// these tests to hosts that call their loopback so.
MulticastInterface loopbackInterface()
{
    return { QStringLiteral("lo"), QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")),
        QStringLiteral("127.0.0.1") };
}

// The service over the fixture, with a clock the test moves and the interfaces it chooses.
class MulticastServiceTest : public ::testing::Test {
protected:
    MulticastServiceTest()
    {
        // Records the request and finds nothing, so a test sees what was asked for without a
        // device being returned to the service.
        f.nearby().probeHello = [this](QString ip, int port, std::optional<QString> fingerprint,
                                    ProbeCancelToken) -> QCoro::Task<std::optional<Device>> {
            probes.append({ ip, port, fingerprint });
            co_return std::nullopt;
        };
        f.nearby().markPresence = [this](const QString& fingerprint, PresenceSource source) {
            presence.append({ fingerprint, source });
        };
        // Announcements carry this port and handling them needs a running server, so the tests
        // start from this state unless they change it.
        f.pretendServerRuns(41288);
        // Both lambdas read the members at the time of the call. A test can therefore move the
        // clock or swap the interfaces after the service exists.
        service = std::make_unique<MulticastService>(
            f.container(), [this] { return now; },
            [this] {
                ++enumerations;
                return interfaces;
            });
    }

    void handle(const QByteArray& payload) { runVoidTask(service->handleAnnouncement(payload, kSender)); }
    QStringList udpLines() { return f.logLinesStartingWith(QStringLiteral("[UDP]")); }

    // Sends the datagrams to a socket on this host: the group is set to the loopback address,
    // which the service sends to like a group while multicast loopback stays off.
    void sendToLocalReceiver()
    {
        // Both settings must be in place before sending. The receiver is already bound by SetUp,
        // so its port is known here.
        runVoidTask(f.settings().setMulticastGroup(QStringLiteral("127.0.0.1")));
        runVoidTask(f.settings().setMulticastPort(receiver.localPort()));
    }
    QList<QByteArray> received()
    {
        QList<QByteArray> datagrams;
        // Takes what has arrived so far and does not wait; callers spin the event loop first.
        // Reading empties the socket, so a second call returns only newer datagrams.
        while (receiver.hasPendingDatagrams()) {
            QByteArray datagram(int(receiver.pendingDatagramSize()), '\0');
            receiver.readDatagram(datagram.data(), datagram.size());
            datagrams.append(datagram);
        }
        return datagrams;
    }

    // Declared before the service, as are the clock and the interface list, so they are destroyed
    // after it and its callbacks do not outlive what they read.
    AnnouncementFixture f;
    // Equal to 1000 s. It stands still until a test adds to it.
    std::chrono::microseconds now { 1'000'000'000 };
    QList<MulticastInterface> interfaces { loopbackInterface() };
    int enumerations = 0;
    QList<Probe> probes;
    QList<std::pair<QString, PresenceSource>> presence;
    std::unique_ptr<MulticastService> service;
    QUdpSocket receiver;

    // Port 0 gives each test a system-chosen port, which avoids clashes between parallel runs.
    void SetUp() override { ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0)); }
};

TEST_F(MulticastServiceTest, AnnouncementNamesTheFingerprintAndTheRunningServersPort)
{
    f.pretendServerRuns(5123);
    EXPECT_EQ(service->buildAnnouncement(false), "L10|" + f.fingerprint().toUtf8() + "|5123");
    EXPECT_EQ(service->buildAnnouncement(true), "L10|" + f.fingerprint().toUtf8() + "|exit");
    // Without a running server the port comes from the settings, hence 6000 and no longer 5123.
    f.pretendServerStopped();
    runVoidTask(f.settings().setPort(6000));
    EXPECT_EQ(service->buildAnnouncement(false), "L10|" + f.fingerprint().toUtf8() + "|6000");
}

TEST_F(MulticastServiceTest, HeardAnnouncementIsOnlyAHintForAProbe)
{
    const QString upper = kPeer.toUpper();
    struct Case {
        QByteArray payload;
        std::optional<Probe> probe;
        QString line; // empty: no line
    };
    const QString from = QStringLiteral("[UDP] Announcement from 192.0.2.7");
    // The first field may be L10 or L11, but not M10 or empty, and a fourth field is ignored.
    // Ports 0 and 65536 lie just outside the accepted range, 65535 on its edge. This instance's
    // own fingerprint is dropped silently in either case, while a bad port or bad UTF-8 leaves a
    // log line.
    const QList<Case> cases {
        { "L11|" + kPeer.toUtf8() + "|41288", Probe { QStringLiteral("192.0.2.7"), 41288, kPeer },
            from + QStringLiteral("; TCP endpoint 192.0.2.7:41288") },
        { "L10|" + upper.toUtf8() + "|65535|more", Probe { QStringLiteral("192.0.2.7"), 65535, kPeer },
            from + QStringLiteral("; TCP endpoint 192.0.2.7:65535") },
        { "M10|" + kPeer.toUtf8() + "|41288", std::nullopt, {} },
        { "|" + kPeer.toUtf8() + "|41288", std::nullopt, {} },
        { "L10|" + kPeer.toUtf8(), std::nullopt, {} },
        { "L10|" + f.fingerprint().toUtf8() + "|41288", std::nullopt, {} },
        { "L10|" + f.fingerprint().toUpper().toUtf8() + "|41288", std::nullopt, {} },
        { "L10|" + kPeer.toUtf8() + "|0", std::nullopt, from + QStringLiteral(" with invalid TCP port 0") },
        { "L10|" + kPeer.toUtf8() + "|65536", std::nullopt,
            from + QStringLiteral(" with invalid TCP port 65536") },
        { "L10|" + kPeer.toUtf8() + "|abc", std::nullopt,
            from + QStringLiteral(" with invalid TCP port abc") },
        { "L10|\xff\xfe|41288", std::nullopt, QStringLiteral("[UDP] Announcement is not valid UTF-8") },
        // What names no certificate is no hint of anything.
        { "L10|abc|41288", std::nullopt, {} },
        { "L10|" + QByteArray(60'000, 'a') + "|41288", std::nullopt, {} },
        { "L10|" + kPeer.toUtf8() + "x|41288", std::nullopt, {} },
    };
    for (const Case& c : cases) {
        // The rows share one fixture, so the records of the previous row have to go before the
        // next payload is handled.
        probes.clear();
        presence.clear();
        f.clearLog();
        handle(c.payload);
        SCOPED_TRACE(c.payload.toStdString());
        EXPECT_EQ(probes, c.probe ? QList<Probe> { *c.probe } : QList<Probe> {});
        EXPECT_EQ(presence.size(), c.probe ? 1 : 0);
        // The expected key is lowercase even for the row that announced it in uppercase:
        // fingerprints are normalised before they are used.
        if (c.probe) {
            EXPECT_EQ(presence.value(0), std::pair(kPeer, PresenceSource::udp));
        }
        EXPECT_EQ(udpLines(), c.line.isEmpty() ? QStringList {} : QStringList { c.line });
    }
}

TEST_F(MulticastServiceTest, APublicSenderAddressNeverReplacesThePrivateAddressTheDeviceIsListedAt)
{
    std::optional<Device> listed;
    // Ignores which fingerprint is asked for and hands out whatever the current row put into the
    // captured variable.
    f.nearby().deviceByFingerprint = [&](const std::optional<QString>&) { return listed; };
    const QByteArray payload = "L10|" + kPeer.toUtf8() + "|41288";
    struct Case {
        std::optional<QString> listedAt;
        QHostAddress sender;
        QString probed;
    };
    const QList<Case> cases {
        // What DNS-SD found on the peer's second address of the same interface stays.
        { QStringLiteral("10.77.0.2"), kSender, QStringLiteral("10.77.0.2") },
        // Not listed, or listed at a public address only: the sender is all there is.
        { std::nullopt, kSender, QStringLiteral("192.0.2.7") },
        { QStringLiteral("198.51.100.4"), kSender, QStringLiteral("192.0.2.7") },
        // A private sender is probed where it is: the device has moved.
        { QStringLiteral("10.77.0.2"), QHostAddress(QStringLiteral("192.168.4.9")),
            QStringLiteral("192.168.4.9") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listedAt.value_or(QStringLiteral("unlisted")).toStdString());
        // Clears the previous row's device; without this the unlisted row would still see
        // 10.77.0.2.
        listed.reset();
        if (c.listedAt) {
            listed = Device {};
            listed->ip = *c.listedAt;
            listed->fingerprint = kPeer;
        }
        probes.clear();
        runVoidTask(service->handleAnnouncement(payload, c.sender));
        // Port and fingerprint come from the announcement in each row; the address alone depends
        // on the listing.
        EXPECT_EQ(probes, (QList<Probe> { Probe { c.probed, 41288, kPeer } }));
    }
}

TEST_F(MulticastServiceTest, NothingIsHeardWhileNotDiscoverableOrWithoutServer)
{
    const QByteArray announcement = "L10|" + kPeer.toUtf8() + "|41288";
    f.pretendServerStopped();
    handle(announcement);
    // The server runs again, so the second announcement can be held back by discoverability alone.
    f.pretendServerRuns();
    f.nearby().isDiscoverable = [] { return false; };
    handle(announcement);
    EXPECT_TRUE(probes.isEmpty());
    EXPECT_TRUE(udpLines().isEmpty());
}

TEST_F(MulticastServiceTest, ExitAnnouncementRemovesOnlyTheDeviceWithThatFingerprint)
{
    QList<std::pair<QString, std::optional<QString>>> removals;
    // The first exit finds nothing to remove and must leave no log line; the second one, after the
    // switch to true, must leave one.
    bool removes = false;
    f.nearby().removeDeviceByIp = [&](const QString& ip, const std::optional<QString>& fingerprint) {
        removals.append({ ip, fingerprint });
        return removes;
    };
    handle("L10|" + kPeer.toUpper().toUtf8() + "|exit");
    EXPECT_TRUE(udpLines().isEmpty());
    removes = true;
    handle("L10|" + kPeer.toUtf8() + "|exit");
    EXPECT_EQ(udpLines(), QStringList { QStringLiteral("[UDP] Exit announcement from 192.0.2.7") });
    const std::pair<QString, std::optional<QString>> expected { QStringLiteral("192.0.2.7"), kPeer };
    // Two equal entries: the uppercase fingerprint of the first exit reached the removal in
    // lowercase, and the attempt is made even when it removes nothing.
    EXPECT_EQ(removals, (QList { expected, expected }));
    EXPECT_TRUE(probes.isEmpty());
}

TEST_F(MulticastServiceTest, UnforcedAnnouncementsGoOutAtMostOnceInTenSeconds)
{
    sendToLocalReceiver();
    const auto announcementLines
        = [&] { return f.logLinesStartingWith(QStringLiteral("[UDP] Announcement to ")).size(); };
    runVoidTask(service->sendAnnouncement());
    EXPECT_EQ(announcementLines(), 1);
    // The first announcement went out at 0 s. This is 9 s, inside the ten-second limit.
    now += 9s;
    runVoidTask(service->sendAnnouncement());
    EXPECT_EQ(announcementLines(), 1) << "held back 9 s after the last one";
    runVoidTask(service->sendAnnouncement({ .exit = true }));
    EXPECT_EQ(f.logLinesStartingWith(QStringLiteral("[UDP] Exit announcement to ")).size(), 1);
    runVoidTask(service->sendAnnouncement({ .force = true }));
    EXPECT_EQ(announcementLines(), 2) << "forced ones go out at once";
    // Now 18 s after the first announcement but 9 s after the forced one. A throttle still
    // counting from the first would let this one through.
    now += 9s;
    runVoidTask(service->sendAnnouncement());
    EXPECT_EQ(announcementLines(), 2) << "the forced one moved the throttle, the exit did not";
    // At 19 s exactly ten seconds have passed since the forced one, which is enough: the limit
    // itself is no longer held back.
    now += 1s;
    runVoidTask(service->sendAnnouncement());
    EXPECT_EQ(announcementLines(), 3);
    // The condition is never true, so this runs the event loop for the full 50 ms and gives the
    // datagrams time to arrive.
    spinUntil([] { return false; }, 50ms);
    // Three announcements and one exit; the two held back left no datagram either.
    EXPECT_EQ(received().size(), 4);
}

TEST_F(MulticastServiceTest, BurstSendsThreePassesAndTheExitOne)
{
    sendToLocalReceiver();
    runVoidTask(service->sendAnnouncement({ .burst = true }));
    runVoidTask(service->sendAnnouncement({ .exit = true, .burst = true }));
    spinUntil([] { return false; }, 50ms);
    // Built after sending, which works because neither the port nor the fingerprint has changed
    // since.
    const QByteArray announcement = service->buildAnnouncement(false);
    const QByteArray exit = service->buildAnnouncement(true);
    EXPECT_EQ(received(), (QList<QByteArray> { announcement, announcement, announcement, exit }));
    const QString endpoint = QStringLiteral("127.0.0.1:") + QString::number(receiver.localPort());
    // The three passes of the burst share a single log line, and the exit has its own without a
    // TCP endpoint.
    EXPECT_EQ(udpLines(),
        (QStringList { QStringLiteral("[UDP] Announcement to ") + endpoint
                + QStringLiteral("; TCP endpoint 41288 via lo"),
            QStringLiteral("[UDP] Exit announcement to ") + endpoint + QStringLiteral(" via lo") }));
}

TEST_F(MulticastServiceTest, WithoutUsableInterfaceEachPassGoesOutOnTheDefaultRoute)
{
    sendToLocalReceiver();
    // The name is refused, so no usable interface is left although the list is not empty.
    interfaces = { { QStringLiteral("awdl0"), 1, QStringLiteral("127.0.0.1") } };
    runVoidTask(service->sendAnnouncement({ .force = true }));
    spinUntil([] { return false; }, 50ms);
    // The datagram still arrives because its destination is the loopback address, which the
    // default route setting does not alter.
    EXPECT_EQ(received().size(), 1);
    ASSERT_EQ(udpLines().size(), 1);
    EXPECT_TRUE(udpLines()[0].endsWith(QStringLiteral(" via default route"))) << qPrintable(udpLines()[0]);
}

TEST_F(MulticastServiceTest, GroupThatIsNotAnAddressFailsAnnouncementsAndJoinsNothing)
{
    runVoidTask(f.settings().setMulticastGroup(QStringLiteral("not-a-group")));
    const quint16 port = freeUdpPort();
    runVoidTask(f.settings().setMulticastPort(port));
    runVoidTask(service->sendAnnouncement({ .force = true }));
    runVoidTask(service->sendAnnouncement({ .force = true }));
    // Each failed call logs its own line; a repeated failure is not suppressed.
    EXPECT_EQ(udpLines(),
        QStringList(2, QStringLiteral("[UDP] Announcement failed: Invalid multicast group: not-a-group")));

    runVoidTask(service->restartMulticastListener());
    // The listener is bound even though the group could not be joined, so the start line names no
    // interface.
    EXPECT_TRUE(service->isListening());
    EXPECT_EQ(udpLines().last(),
        QStringLiteral("[UDP] Starting multicast listener on ") + QString::number(port)
            + QStringLiteral(" via no interface"));
}

TEST_F(MulticastServiceTest, ListenerHearsTheGroupPortAndRestartsInQueueOrder)
{
    const quint16 port = freeUdpPort();
    runVoidTask(f.settings().setMulticastPort(port));
    const QString startLine
        = QStringLiteral(" multicast listener on ") + QString::number(port) + QStringLiteral(" via lo");

    // Queued together: they run one after another in the order of the calls.
    auto first = service->restartMulticastListener();
    auto second = service->restartMulticastListener();
    auto drained = service->waitForMulticastQueue();
    // Only the queue itself is awaited, so the log below also proves that both restarts had
    // finished by the time it drained.
    runVoidTask(std::move(drained));
    // The first call finds no listener and says "Starting"; the second replaces the one just made
    // and says "Restarting".
    EXPECT_EQ(udpLines(),
        (QStringList {
            QStringLiteral("[UDP] Starting") + startLine, QStringLiteral("[UDP] Restarting") + startLine }));
    ASSERT_EQ(service->listenerPort(), port);

    QUdpSocket peer;
    // Sent to the loopback address and not to the group: the bound port alone is enough to receive
    // it.
    peer.writeDatagram("L10|" + kPeer.toUtf8() + "|41300", QHostAddress::LocalHost, port);
    EXPECT_TRUE(spinUntil([&] { return !probes.isEmpty(); }, 5s));
    EXPECT_EQ(probes.value(0), (Probe { QStringLiteral("127.0.0.1"), 41300, kPeer }));

    // True when there was a listener to stop; the second call finds none and returns false without
    // failing.
    EXPECT_TRUE(runTask(service->stopListening()));
    EXPECT_FALSE(runTask(service->stopListening()));
    EXPECT_FALSE(service->isListening());
}

TEST_F(MulticastServiceTest, ListenerDoesNotStartWhileNotDiscoverable)
{
    runVoidTask(f.settings().setMulticastPort(freeUdpPort()));
    f.nearby().isDiscoverable = [] { return false; };
    runVoidTask(service->restartMulticastListener());
    EXPECT_FALSE(service->isListening());
}

TEST_F(MulticastServiceTest, InterfacesAreEnumeratedAgainAfterFiveSecondsOrAClear)
{
    interfaces = { { QStringLiteral("llw0"), 1, QStringLiteral("10.0.0.2") }, loopbackInterface() };
    EXPECT_EQ(service->usableInterfaces(), QList { loopbackInterface() });
    // Four seconds after the first enumeration the cached list still serves.
    now += 4s;
    service->usableInterfaces();
    EXPECT_EQ(enumerations, 1);
    // Clearing forces a new enumeration although the clock has not moved.
    service->clearInterfaceCache();
    service->usableInterfaces();
    EXPECT_EQ(enumerations, 2);
    // Exactly five seconds after the second enumeration, so the age limit itself already counts as
    // expired.
    now += 5s;
    service->usableInterfaces();
    EXPECT_EQ(enumerations, 3);
}

} // namespace
} // namespace wendaro
