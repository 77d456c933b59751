/*
 * Sends a multicast datagram from host 1 and checks that listeners on hosts 2 and 3 receive it
 * with the right sender address, while host 1's own listener stays silent. The peers join the
 * group first and report "listening"; only then does host 1 send, repeating until both have
 * reported "received". Group and port are constants used by both sides, whereas the expected
 * payload and sender travel as parameters.
 */
#include "discovery/multicast/multicast_listener.h"
#include "discovery/multicast/multicast_sender.h"
#include "discovery/support/netns_peer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::announcePeerStep;
using testing::isNetnsPeer;
using testing::netnsHostCount;
using testing::NetnsPeer;
using testing::peerParameter;

const QString kGroup = QStringLiteral("224.0.0.192");
const quint16 kPort = 41399;
const QByteArray kAnnouncement = "L10|0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c|41288";

struct Received {
    QByteArray payload;
    QHostAddress sender;
};

// Call this before bind() so that no datagram arrives unrecorded. The lambda refers to the
// caller's list, not to a copy, so the list must live as long as datagrams can be delivered.
void collect(MulticastListener& listener, QList<Received>& received)
{
    QObject::connect(&listener, &MulticastListener::datagramReceived,
        [&](const QByteArray& payload, const QHostAddress& sender, quint16) {
            received.append({ payload, sender });
        });
}

TEST(NetnsMulticast, DatagramFromOneHostReachesTheOthersWithItsSenderAddress)
{
    if (netnsHostCount() < 3) {
        GTEST_SKIP() << "runs in three test hosts of tests/netns";
    }
    const QList<MulticastInterface> interfaces = enumerateMulticastInterfaces();
    // The index differs between systems, so it is taken from the result itself. On an empty list
    // value(0) gives a default entry, and the comparison fails instead of reading out of range;
    // interfaces[0] below relies on this ASSERT.
    ASSERT_EQ(interfaces,
        (QList<MulticastInterface> {
            { QStringLiteral("eth0"), interfaces.value(0).index, QStringLiteral("192.0.2.1") } }));

    const QMap<QString, QString> expectation { { QStringLiteral("PAYLOAD"),
                                                   QString::fromUtf8(kAnnouncement) },
        { QStringLiteral("SENDER"), QStringLiteral("192.0.2.1") } };
    NetnsPeer second(2, QStringLiteral("NetnsMulticastPeer.ReceivesTheDatagram"), expectation);
    NetnsPeer third(3, QStringLiteral("NetnsMulticastPeer.ReceivesTheDatagram"), expectation);
    // A datagram sent before a host has joined the group is lost to it, hence the wait for both.
    ASSERT_TRUE(second.waitForStep(QStringLiteral("listening"), 20s)) << qPrintable(second.output());
    ASSERT_TRUE(third.waitForStep(QStringLiteral("listening"), 20s)) << qPrintable(third.output());

    // This host listens too: with multicast loopback off it must not hear itself.
    MulticastListener own;
    QList<Received> ownReceived;
    collect(own, ownReceived);
    EXPECT_EQ(own.bind(kGroup, kPort, interfaces).joined, QStringList { QStringLiteral("eth0") });

    MulticastSender sender;
    sender.open();
    sender.setOutgoingInterface(interfaces[0]);
    const auto bothReceived = [&] {
        return second.waitForStep(QStringLiteral("received"), 0ms)
            && third.waitForStep(QStringLiteral("received"), 0ms);
    };
    // UDP promises nothing, so a few tries; one is normally enough on the test bridge.
    for (int attempt = 0; attempt < 10 && !bothReceived(); ++attempt) {
        // Each try waits at most 500 ms, so ten of them take about 5 s.
        EXPECT_TRUE(sender.send(kAnnouncement, QHostAddress(kGroup), kPort));
        testing::spinUntil(bothReceived, 500ms);
    }
    // Running out of tries is not reported by the loop; it shows here, as a peer without the
    // datagram does not exit with 0.
    EXPECT_EQ(second.waitForExit(10s), 0) << qPrintable(second.output());
    EXPECT_EQ(third.waitForExit(10s), 0) << qPrintable(third.output());
    // The condition is never true, so this just processes events for 200 ms, giving a looped-back
    // datagram time to show up.
    testing::spinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(ownReceived.isEmpty());
}

TEST(NetnsMulticastPeer, ReceivesTheDatagram)
{
    if (!isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsMulticast in another test host";
    }
    MulticastListener listener;
    QList<Received> received;
    collect(listener, received);
    const MulticastJoinReport report = listener.bind(kGroup, kPort, enumerateMulticastInterfaces());
    EXPECT_EQ(report.joined, QStringList { QStringLiteral("eth0") });
    EXPECT_TRUE(report.failures.isEmpty());
    announcePeerStep(QStringLiteral("listening"));

    ASSERT_TRUE(testing::spinUntil([&] { return !received.isEmpty(); }, 20s));
    EXPECT_EQ(received[0].payload, peerParameter("PAYLOAD").toUtf8());
    EXPECT_EQ(received[0].sender.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_EQ(received[0].sender.toString(), peerParameter("SENDER"));
    announcePeerStep(QStringLiteral("received"));
}

} // namespace
} // namespace wendaro
