/*
 * Exercises the notifier that holds the ordered list of local addresses, using a counting address
 * source and a fake connectivity monitor. The fixture dispatches actions and waits for them, then
 * tests compare the state, the number of reads and the number of change callbacks. Events emitted
 * by the monitor are answered later, after a quiet period, so those tests spin the event loop with
 * a time limit. The last test instead takes the notifier from a provider container and needs a
 * network namespace that has loopback only.
 */
#include "core/logging/logger.h"
#include "core/providers/provider_container.h"
#include "discovery/network/network_state_notifier.h"
#include "discovery/support/netns_peer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

namespace wendaro {
namespace {

using namespace std::chrono_literals;

struct CountingSource : NetworkAddressSource {
    QStringList addresses;
    // One computation asks for the interface list once, so this number counts computations,
    // including those that leave the state unchanged.
    int reads = 0;
    QElapsedTimer lastRead;

    std::optional<QString> wifiAddress() override { return std::nullopt; }
    QList<InterfaceAddress> interfaceAddresses() override
    {
        ++reads;
        lastRead.start();
        QList<InterfaceAddress> list;
        for (const QString& address : addresses) {
            list.append({ address, QStringLiteral("eth0"), 2 });
        }
        return list;
    }
};

class FakeMonitor : public ConnectivityMonitor {
public:
    void start() override { ++starts; }
    void startPlatformBackend() override
    {
        // The monitor itself must have been started, and just once, before its platform backend
        // is.
        EXPECT_EQ(starts, 1);
        ++backendStarts;
    }
    int starts = 0;
    int backendStarts = 0;
};

struct Fixture {
    Fixture()
    {
        auto ownedMonitor = std::make_unique<FakeMonitor>();
        // The raw pointer has to be taken before the move, which hands the monitor to the
        // notifier; it stays valid as long as the notifier lives.
        monitor = ownedMonitor.get();
        notifier = std::make_unique<NetworkStateNotifier>(source, std::move(ownedMonitor));
        // The callback captures this, so a fixture must stay where it was built. The initial state
        // is not counted, which is why changes is 1 after the first computation.
        notifier->watch(notifier.get(), [this](const NetworkState&) { ++changes; });
    }
    // Waiting runs an event loop until the action is finished, so a test can check state and
    // counters on the next line.
    void dispatch(auto action) { QCoro::waitFor(notifier->dispatch(action)); }

    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    FakeMonitor* monitor = nullptr;
    std::unique_ptr<NetworkStateNotifier> notifier;
    int changes = 0;
};

TEST(NetworkStateNotifier, FirstComputationInitializesTheStateEvenWithoutAddresses)
{
    Fixture f;
    // The flag tells "not measured yet" from "measured, no addresses". It is the part that differs
    // after the first dispatch, and it alone brings the one change.
    EXPECT_EQ(f.notifier->state(), (NetworkState { {}, false }));
    f.dispatch(StartNetworkMonitorAction {});
    EXPECT_EQ(f.notifier->state(), (NetworkState { {}, true }));
    EXPECT_EQ(f.changes, 1);
}

TEST(NetworkStateNotifier, ChangesOnlyWhenTheOrderedListChanges)
{
    Fixture f;
    f.source->addresses = { "10.0.0.5", "192.168.1.20" };
    f.dispatch(StartNetworkMonitorAction {});
    EXPECT_EQ(f.changes, 1);

    f.dispatch(RefreshNetworkStateAction {});
    EXPECT_EQ(f.changes, 1);

    // The same two addresses in swapped order. Neither ends in .1, so the source's order is kept
    // and the list differs from the previous one.
    f.source->addresses = { "192.168.1.20", "10.0.0.5" };
    f.dispatch(RefreshNetworkStateAction {});
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(f.notifier->state().localIps, (QStringList { "192.168.1.20", "10.0.0.5" }));
    EXPECT_EQ(f.notifier->legacyScanIps(), f.notifier->state().localIps);
}

TEST(NetworkStateNotifier, LogsEachComputation)
{
    QStringList lines;
    setLogSink([&](const QString& text) { lines.append(text); });
    Fixture f;
    f.source->addresses = { "192.168.64.1", "10.0.0.5" };
    f.dispatch(StartNetworkMonitorAction {});
    // The sink refers to the local list, so it is removed before the first ASSERT, which may leave
    // the function early.
    setLogSink({});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[INFO] [NetworkInfo] Network state: [10.0.0.5, "
                                                     "192.168.64.1], legacy scan: [10.0.0.5, 192.168.64.1]")))
        << qPrintable(lines.last());
}

TEST(NetworkStateNotifier, SubscribesToTheMonitorOnce)
{
    Fixture f;
    f.dispatch(StartNetworkMonitorAction {});
    f.dispatch(StartNetworkMonitorAction {});
    EXPECT_EQ(f.monitor->starts, 1);
    // The second start action computes again although it does not start the monitor again.
    EXPECT_EQ(f.source->reads, 2);

    Q_EMIT f.monitor->changed();
    EXPECT_TRUE(testing::spinUntil([&] { return f.source->reads == 3; }, 2s));
    // The condition is never true, so this simply runs events for 600 ms and gives an unwanted
    // further read time to show up.
    testing::spinUntil([] { return false; }, 600ms);
    EXPECT_EQ(f.source->reads, 3);
}

// The notifier's own first dispatch may come while the window draws its first frame: the
// platform's backend waits for a later one, the start-up's, and is started once.
TEST(NetworkStateNotifier, StartsThePlatformBackendWithTheFirstDispatchThatAsksForIt)
{
    Fixture f;
    f.dispatch(StartNetworkMonitorAction { .withPlatformBackend = false });
    EXPECT_EQ(f.monitor->starts, 1);
    EXPECT_EQ(f.monitor->backendStarts, 0);
    EXPECT_EQ(f.notifier->state(), (NetworkState { {}, true }));
    f.dispatch(StartNetworkMonitorAction {});
    f.dispatch(StartNetworkMonitorAction {});
    EXPECT_EQ(f.monitor->starts, 1);
    EXPECT_EQ(f.monitor->backendStarts, 1);
    // All three dispatches computed, whether or not they asked for the backend.
    EXPECT_EQ(f.source->reads, 3);
}

TEST(NetworkStateNotifier, BurstOfEventsLeadsToOneComputationAfterTheLastOne)
{
    Fixture f;
    f.dispatch(StartNetworkMonitorAction {});
    const int readsBefore = f.source->reads;

    QElapsedTimer sinceLastEvent;
    for (int event = 0; event < 5; ++event) {
        // Events come at 0, 75, 150, 225 and 300 ms, each restarting the clock, so the clock ends
        // up counting from the last one. With the monitor as context, timers still pending are
        // dropped when the fixture is destroyed.
        QTimer::singleShot(event * 75, f.monitor, [&] {
            sinceLastEvent.start();
            Q_EMIT f.monitor->changed();
        });
    }
    ASSERT_TRUE(testing::spinUntil([&] { return f.source->reads > readsBefore; }, 3s));
    // Taken before the next spin, whose 700 ms would otherwise be part of the delay.
    const qint64 delay = sinceLastEvent.elapsed();
    testing::spinUntil([] { return false; }, 700ms);

    EXPECT_EQ(f.source->reads, readsBefore + 1);
    // Counted from the first event the computation would come 100 ms after the last one;
    // the margin below 400 ms allows for the early firing that coarse timers may do.
    EXPECT_GE(delay, 300);
}

TEST(NetworkStateNotifier, ProviderMeasuresTheLoopbackOnlyNamespace)
{
    if (testing::netnsHostCount() > 0) {
        GTEST_SKIP() << "expects the private namespace with loopback only";
    }
    ProviderContainer container;
    const NetworkStateNotifier& notifier = container.read(networkStateProvider);
    // No action is dispatched here: reading the provider is enough to get a measured state. The
    // list is empty because loopback is not counted as a local address.
    EXPECT_EQ(notifier.state(), (NetworkState { {}, true }));
    EXPECT_TRUE(listInterfaceAddresses().isEmpty());
}

} // namespace
} // namespace wendaro
