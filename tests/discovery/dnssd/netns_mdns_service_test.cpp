// The DNS-SD service against a real daemon, in one test host of tests/netns.

#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/support/netns_peer.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::AnnouncementFixture;
using testing::runVoidTask;
using testing::spinUntil;

class NetnsAnnounceMdns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also keeps the test body from running, so neither test starts a
        // service unless a test host exists and this process is not a peer.
        if (testing::netnsHostCount() < 1 || testing::isNetnsPeer()) {
            GTEST_SKIP() << "runs in a test host of tests/netns";
        }
    }
};

TEST_F(NetnsAnnounceMdns, NameTakenOnThisComputerIsLoggedAndLeavesTheServiceIdle)
{
    AnnouncementFixture first;
    AnnouncementFixture second;
    // Both containers take the same name before anything is advertised, so the second registration
    // meets a name already in use.
    for (AnnouncementFixture* f : { &first, &second }) {
        runVoidTask(f->settings().setDeviceName(QStringLiteral("Same Name")));
    }
    MdnsService advertised(first.container());
    MdnsService refused(second.container());
    runVoidTask(advertised.startAdvertising(41288));
    ASSERT_TRUE(advertised.isAdvertising());
    runVoidTask(refused.startAdvertising(41289));
    // The collision may be reported after startAdvertising has returned, so the state is polled.
    // The log line gets a wait of its own, which keeps the test independent of which of the two
    // changes first.
    EXPECT_TRUE(spinUntil([&] { return !refused.isAdvertising(); }, 10s));
    EXPECT_TRUE(spinUntil(
        [&] {
            return second
                       .logLinesStartingWith(
                           QStringLiteral("[mDNS] Advertise name already exists: Same Name"))
                       .size()
                == 1;
        },
        5s))
        << qPrintable(second.logLines().join(QLatin1Char('\n')));
    EXPECT_TRUE(advertised.isAdvertising());

    runVoidTask(advertised.stopAdvertising());
    // Each fixture has its own container and log. Comparing the whole list means that one extra
    // [mDNS] line here, such as a complaint about the collision, fails the test.
    EXPECT_EQ(first.logLinesStartingWith(QStringLiteral("[mDNS]")),
        (QStringList { QStringLiteral("[mDNS] Advertising \"Same Name\" on _zelcor-wendarox._tcp port 41288"),
            QStringLiteral("[mDNS] Stopped advertising \"Same Name\"") }));
}

TEST_F(NetnsAnnounceMdns, OwnServiceIsBrowsedAndResolvedButNeverProbed)
{
    AnnouncementFixture f;
    int probes = 0;
    // A probe is counted before it reports no device, so an attempt to verify the own service
    // shows in the count.
    f.nearby().probeHello
        = [&](QString, int, std::optional<QString>, ProbeCancelToken) -> QCoro::Task<std::optional<Device>> {
        ++probes;
        co_return std::nullopt;
    };
    runVoidTask(f.settings().setDeviceName(QStringLiteral("Only Me")));
    MdnsService mdns(f.container());
    runVoidTask(mdns.startAdvertising(41288));
    runVoidTask(mdns.startBrowsing());
    EXPECT_TRUE(mdns.isBrowsing());
    // Long enough to find and resolve the service on this daemon.
    spinUntil([] { return false; }, 3s);
    // The predicate above never holds, so the full 3 s pass first: the absence of a probe cannot
    // be polled for.
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(mdns.resolvedServices().isEmpty());
    EXPECT_TRUE(f.logLinesStartingWith(QStringLiteral("[mDNS] Could not verify")).isEmpty());

    runVoidTask(mdns.stopBrowsing());
    EXPECT_FALSE(mdns.isBrowsing());
    EXPECT_EQ(f.logLinesStartingWith(QStringLiteral("[mDNS] Stopped browsing")).size(), 1);
    runVoidTask(mdns.stopAdvertising());
}

} // namespace
} // namespace wendaro
