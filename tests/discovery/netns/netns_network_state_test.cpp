/*
 * Checks against the running kernel that a test host's addresses are listed and that the network
 * state follows them as they change. The `ip` command adds and removes addresses on eth0 after the
 * notifier has been started, so each new state has to come from its monitoring. A separate test
 * inspects the process's memory map for libraries that should not be loaded.
 */
#include "discovery/network/local_addresses.h"
#include "discovery/network/network_state_notifier.h"
#include "discovery/support/netns_peer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QFile>
#include <QProcess>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::netnsHostCount;
using testing::netnsHostNumber;

// Blocks until `ip` has finished. A failed ASSERT returns from this helper only: the calling test
// goes on, and its next wait then runs into its time limit.
void changeAddress(const char* verb, const QString& address)
{
    const int code = QProcess::execute(QStringLiteral("ip"),
        { QStringLiteral("addr"), QString::fromLatin1(verb), address, QStringLiteral("dev"),
            QStringLiteral("eth0") });
    ASSERT_EQ(code, 0) << "ip addr " << verb << " " << qPrintable(address);
}

TEST(NetnsNetworkState, ListsTheTestHostsAddressAndFollowsItsChanges)
{
    if (netnsHostCount() < 1) {
        GTEST_SKIP() << "runs in the test hosts of tests/netns";
    }
    const QString own = QStringLiteral("192.0.2.%1").arg(netnsHostNumber());
    const QList<InterfaceAddress> listed = listInterfaceAddresses();
    // Exactly one entry also means that the loopback address is left out.
    ASSERT_EQ(listed.size(), 1) << encodeJson(listed).toJsonText().constData();
    EXPECT_EQ(listed[0].address, own);
    EXPECT_EQ(listed[0].interfaceName, QStringLiteral("eth0"));
    // On Linux the loopback interface has index 1, so eth0 must be above it.
    EXPECT_GT(listed[0].interfaceIndex, 1);

    NetworkStateNotifier notifier(
        std::make_shared<SystemNetworkAddressSource>(), std::make_unique<SystemConnectivityMonitor>());
    QCoro::waitFor(notifier.dispatch(StartNetworkMonitorAction {}));
    // TEST-NET-1 is not a private range, so the host has no local address yet.
    EXPECT_EQ(notifier.state(), (NetworkState { {}, true }));

    const QString privateAddress = QStringLiteral("10.203.0.%1").arg(20 + netnsHostNumber());
    const QString gatewayLike = QStringLiteral("192.168.77.1");
    changeAddress("add", gatewayLike + QStringLiteral("/24"));
    changeAddress("add", privateAddress + QStringLiteral("/24"));
    EXPECT_TRUE(testing::spinUntil(
        [&] {
            // The expected order is the reverse of the order of adding.
            return notifier.state().localIps == QStringList { privateAddress, gatewayLike };
        },
        5s))
        << qPrintable(notifier.state().localIps.join(QLatin1Char(',')));
    EXPECT_EQ(notifier.legacyScanIps(), notifier.state().localIps);

    // Leaves just the 192.0.2.x address, which does not count as local, so the list becomes empty
    // again.
    changeAddress("del", gatewayLike + QStringLiteral("/24"));
    changeAddress("del", privateAddress + QStringLiteral("/24"));
    EXPECT_TRUE(testing::spinUntil([&] { return notifier.state().localIps.isEmpty(); }, 5s))
        << qPrintable(notifier.state().localIps.join(QLatin1Char(',')));
}

// Beside the kernel's notifications the platform's backend would add nothing but its
// plugins (gio with one of them) in memory: it is not loaded.
TEST(NetnsNetworkState, FollowingTheKernelsNotificationsLoadsNoPlatformBackend)
{
    SystemConnectivityMonitor monitor;
    monitor.start();
    monitor.startPlatformBackend();
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // The map covers the whole process, so a library loaded by an earlier test in the same process
    // would be found too.
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/networkinformation/")) << "a network information plugin is loaded";
    EXPECT_FALSE(mapped.contains("libgio-")) << "gio is loaded";
}

} // namespace
} // namespace wendaro
