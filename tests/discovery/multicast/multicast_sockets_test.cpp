/*
 * Exercises the listener and the sender on real sockets, without the service around them. Binding
 * and joining are separate outcomes: a listener reports joined and failed interfaces and stays
 * bound when joins fail, but throws when the port cannot be had. The sender has to be opened
 * before an outgoing interface is chosen, and then sends to the group through it.
 */
#include "discovery/multicast/multicast_error.h"
#include "discovery/multicast/multicast_listener.h"
#include "discovery/multicast/multicast_sender.h"
#include "support/dead_system_proxy.h"

#include <gtest/gtest.h>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace wendaro {
namespace {

const QString kGroup = QStringLiteral("224.0.0.192");

MulticastInterface loopback()
{
    return { QStringLiteral("lo"), QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")),
        QStringLiteral("127.0.0.1") };
}

TEST(MulticastListener, BindsWithoutInterfacesAndSharesItsPort)
{
    MulticastListener first;
    // Port 0 asks for a free port. With no interfaces there is nothing to join, which is not a
    // failure.
    const MulticastJoinReport report = first.bind(kGroup, 0, {});
    EXPECT_TRUE(report.joined.isEmpty());
    EXPECT_TRUE(report.failures.isEmpty());
    ASSERT_TRUE(first.isBound());

    // Address reuse: a restarted listener (or another instance) binds the same port.
    MulticastListener second;
    second.bind(kGroup, first.localPort(), {});
    EXPECT_EQ(second.localPort(), first.localPort());

    first.close();
    EXPECT_FALSE(first.isBound());
}

TEST(MulticastListener, ReportsEachInterfaceWhereTheGroupCannotBeJoined)
{
    MulticastListener listener;
    // The index matches no interface, so this join fails while the one on loopback succeeds in the
    // same call.
    MulticastInterface missing { QStringLiteral("gone0"), 999999, QStringLiteral("10.0.0.9") };
    MulticastJoinReport report = listener.bind(kGroup, 0, { loopback(), missing });
    EXPECT_EQ(report.joined, QStringList { QStringLiteral("lo") });
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].first, QStringLiteral("gone0"));

    // Binds an already bound listener again. The bad group is reported against the interface
    // instead of being thrown.
    report = listener.bind(QStringLiteral("not-a-group"), 0, { loopback() });
    EXPECT_TRUE(report.joined.isEmpty());
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].second, QStringLiteral("Invalid multicast group: not-a-group"));
    EXPECT_TRUE(listener.isBound());
}

TEST(MulticastListener, FailsWhenThePortIsHeldExclusively)
{
    QUdpSocket holder;
    // DontShareAddress refuses the port even to sockets that ask for address reuse, so the bind
    // below cannot share it.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    MulticastListener listener;
    EXPECT_THROW(listener.bind(kGroup, holder.localPort(), {}), MulticastError);
    EXPECT_FALSE(listener.isBound());
}

TEST(MulticastSender, SendsWholeDatagramsOutOfTheChosenInterface)
{
    MulticastSender sender;
    // Not open yet, so there is no socket to apply the interface to.
    EXPECT_THROW(sender.setOutgoingInterface(loopback()), MulticastError);
    sender.open();
    EXPECT_NE(sender.localPort(), 0);
    sender.setOutgoingInterface(loopback());
    // No receiver is needed on port 41399: a UDP send succeeds once the system has taken the
    // datagram.
    EXPECT_TRUE(sender.send("L10|abc|41288", QHostAddress(kGroup), 41399));

    MulticastInterface broken = loopback();
    // An IPv6 address cannot select the interface here.
    broken.address = QStringLiteral("fe80::1");
    EXPECT_THROW(sender.setOutgoingInterface(broken), MulticastError);
    // An address of no interface of this host.
    broken.address = QStringLiteral("192.0.2.77");
    EXPECT_THROW(sender.setOutgoingInterface(broken), MulticastError);
}

TEST(MulticastSockets, StayOnTheLocalNetworkWhenTheSystemNamesAProxy)
{
    // Lives to the end of the test, so both sockets are created and used while it is in place.
    const testing::DeadSystemProxy proxy;

    MulticastListener listener;
    const MulticastJoinReport report = listener.bind(kGroup, 0, { loopback() });
    EXPECT_EQ(report.joined, QStringList { QStringLiteral("lo") });
    EXPECT_TRUE(listener.isBound());

    MulticastSender sender;
    sender.open();
    sender.setOutgoingInterface(loopback());
    EXPECT_TRUE(sender.send("L10|abc|41288", QHostAddress(kGroup), 41399));
}

} // namespace
} // namespace wendaro
