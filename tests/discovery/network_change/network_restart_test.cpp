/*
 * Tests how discovery restarts after a network change, first the loop that merges restart
 * requests, then a whole restart. In the loop tests each pass waits at a gate, so a request can be
 * placed before, during or after a chosen pass. Requests that arrive during a pass share one
 * further pass, and their callers finish together when the loop ends. The later tests use
 * NearbyFixture, whose channels record their calls in order, to check what a restart, a start, a
 * wake and a sleep do.
 */
#include "discovery/discovery_service.h"
#include "discovery/nearby/nearby_fixture.h"
#include "discovery/network_change/network_restart_loop.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace wendaro {
namespace {

using testing::ManualGate;
using testing::NearbyFixture;
using testing::peerDevice;
using testing::TaskOutcome;

// A pass that waits on a gate of its own, so that the test decides when each pass ends.
struct GatedPasses {
    QCoro::Task<> pass()
    {
        // The number is taken before the wait, so passes count from 0 in the order they start, and
        // finishPass and failing use the same numbers.
        const int index = started++;
        // Each gate has its own heap allocation, so a waiting pass is not disturbed when a later
        // pass makes the vector grow.
        gates.push_back(std::make_unique<ManualGate>());
        co_await gates.back()->wait();
        if (failing.contains(index)) {
            throw std::runtime_error("pass failed");
        }
    }
    // The gate exists only once its pass has started; for an earlier call at() throws.
    void finishPass(int index) { gates.at(std::size_t(index))->open(); }

    int started = 0;
    std::vector<std::unique_ptr<ManualGate>> gates;
    QSet<int> failing;
};

std::shared_ptr<TaskOutcome<bool>> request(NetworkRestartLoop& loop)
{
    // The request runs up to its first wait before this returns, so tests can check the number of
    // started passes right away.
    return testing::startInBackground(loop.requestRestart());
}

TEST(NetworkRestartLoop, RequestsDuringAPassCauseExactlyOneMorePass)
{
    GatedPasses passes;
    NetworkRestartLoop loop([&] { return passes.pass(); });
    auto first = request(loop);
    ASSERT_EQ(passes.started, 1);
    auto second = request(loop);
    auto third = request(loop);
    auto fourth = request(loop);
    EXPECT_EQ(passes.started, 1);

    // Three requests came in during pass 0, yet ending it starts pass 1 alone for all of them.
    passes.finishPass(0);
    ASSERT_EQ(passes.started, 2);
    EXPECT_FALSE(first->done) << "every caller waits for the loop that includes its request";
    // A request during the last pass still gets a pass of its own.
    auto late = request(loop);
    passes.finishPass(1);
    ASSERT_EQ(passes.started, 3);
    // Nobody asked during pass 2, so the loop ends here and all five callers are released, the
    // first one included.
    passes.finishPass(2);
    EXPECT_EQ(passes.started, 3);
    for (const auto& outcome : { first, second, third, fourth, late }) {
        EXPECT_TRUE(outcome->done && !outcome->error);
    }
    EXPECT_FALSE(loop.isRunning());

    // The next request starts a new loop.
    auto again = request(loop);
    EXPECT_EQ(passes.started, 4);
    passes.finishPass(3);
    EXPECT_TRUE(again->done);
}

TEST(NetworkRestartLoop, AFailedPassIsSwallowedWhenANewerRequestWaitsAndReachesTheCallersOtherwise)
{
    GatedPasses passes;
    // Pass 0 fails while the second request waits, so its error is dropped. Pass 1 fails with
    // nothing waiting, and its error goes to both callers, even the one whose request started pass
    // 0.
    passes.failing = { 0, 1 };
    NetworkRestartLoop loop([&] { return passes.pass(); });
    auto first = request(loop);
    auto second = request(loop);
    passes.finishPass(0);
    ASSERT_EQ(passes.started, 2) << "the newer request gets its pass";
    passes.finishPass(1);
    ASSERT_TRUE(first->done && second->done);
    EXPECT_TRUE(first->error && second->error);
    // The loop must also end after an error, so that the next request can start a new one.
    EXPECT_FALSE(loop.isRunning());
}

struct RestartCase {
    const char* name;
    bool multicast;
    bool mdns;
    bool serverRuns;
    QStringList calls;
    int refreshProbes; // info probes of the one listed device
};

TEST(NetworkChange, RestartRebuildsWhatTheSettingsAndTheServerAllow)
{
    // The calls are compared in order. Every row begins by stopping advertising and browsing and
    // clearing the cache, even with DNS-SD off. Without multicast the listener is stopped instead
    // of restarted and nothing is announced. Without a server there is no announcement,
    // advertising or browsing, and the listed device is not probed.
    const QList<RestartCase> cases {
        { "everything on", true, true, true,
            { "stopAdvertising", "stopBrowsing", "clearInterfaceCache", "restartListener", "announce force",
                "startAdvertising 41288", "startBrowsing" },
            1 },
        { "multicast off", false, true, true,
            { "stopAdvertising", "stopBrowsing", "clearInterfaceCache", "stopListening",
                "startAdvertising 41288", "startBrowsing" },
            1 },
        { "no server", true, true, false,
            { "stopAdvertising", "stopBrowsing", "clearInterfaceCache", "restartListener" }, 0 },
        { "DNS-SD off", true, false, true,
            { "stopAdvertising", "stopBrowsing", "clearInterfaceCache", "restartListener", "announce force" },
            1 },
    };
    for (const RestartCase& c : cases) {
        // A fresh fixture for each row keeps the recorded calls and probes of one case out of the
        // next.
        NearbyFixture f;
        testing::runVoidTask(f.settings().setMulticastScan(c.multicast));
        testing::runVoidTask(f.settings().setMdnsScan(c.mdns));
        f.serverRuns(c.serverRuns);
        f.list(peerDevice(QStringLiteral("192.168.1.20"), 1));
        f.probes->answering.insert(
            QStringLiteral("192.168.1.20"), peerDevice(QStringLiteral("192.168.1.20"), 1));
        testing::runVoidTask(f.controller().requestDiscoveryRestart());
        EXPECT_EQ(f.channels->calls, c.calls) << c.name;
        EXPECT_EQ(f.probes->infoCalls.size(), c.refreshProbes) << c.name;
    }
}

TEST(NetworkChange, ChangesDuringARestartRunOneMorePass)
{
    NearbyFixture f;
    f.serverRuns();
    ManualGate gate;
    // Holds the first pass at its listener restart, so the three requests below arrive while it is
    // running.
    f.channels->listenerGate = &gate;
    auto first = testing::startInBackground(f.controller().requestDiscoveryRestart());
    for (int i = 0; i < 3; ++i) {
        // The result is dropped on purpose of the count: a request takes effect when it is made,
        // without anyone awaiting it.
        f.controller().requestDiscoveryRestart();
    }
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return first->done; }));
    // One restart belongs to the held pass and one to the three merged requests.
    EXPECT_EQ(f.channels->count(QStringLiteral("restartListener")), 2);
    EXPECT_FALSE(f.controller().restartLoop().isRunning());
}

TEST(NetworkChange, StartFollowsTheNetworkAndAWakeThatChangedItRunsTwoPasses)
{
    NearbyFixture f;
    f.serverRuns();
    testing::runVoidTask(startDiscovery(f.container()));
    // The first measurement was taken before start: it counts as a change all the same.
    EXPECT_EQ(f.channels->count(QStringLiteral("clearInterfaceCache")), 1);
    EXPECT_EQ(f.channels->count(QStringLiteral("announce burst force")), 1) << "the light smart scan";

    f.addresses->addresses = { QStringLiteral("192.168.2.10") };
    // Clears the calls made by the start, so the counts below belong to the wake alone.
    f.channels->calls.clear();
    testing::runVoidTask(resumeDiscoveryAfterWake(f.container()));
    EXPECT_EQ(f.channels->count(QStringLiteral("clearInterfaceCache")), 2) << "the change and the wake";
    EXPECT_EQ(f.channels->calls.last(), QStringLiteral("announce force")) << "then the forced quick scan";

    f.channels->calls.clear();
    testing::runVoidTask(stopDiscoveryForSleep(f.container()));
    // Going to sleep only says goodbye: the exact list shows that no channel is stopped.
    EXPECT_EQ(f.channels->calls, QStringList { QStringLiteral("announce exit") });
}

} // namespace
} // namespace wendaro
