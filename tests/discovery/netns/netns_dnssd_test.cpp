/*
 * Exercises DNS-SD between processes on separate test hosts: registering, browsing, resolving,
 * querying an address and handling a name that is already taken. The NetnsDnssd tests register on
 * host 1 and start a NetnsDnssdPeer test on host 2 by its full gtest name, handing over values as
 * named parameters. The peer reports its progress as steps, and the starting side waits for a step
 * before it changes what the peer observes. Failed expectations in the peer come back as its exit
 * code, and a peer test skips itself when it was not started as a peer.
 */
#include "discovery/dnssd/dnssd_awaiting.h"
#include "discovery/dnssd/dnssd_browser.h"
#include "discovery/dnssd/dnssd_registration.h"
#include "discovery/support/netns_peer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QCoroTask>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::announcePeerStep;
using testing::isNetnsPeer;
using testing::netnsHostCount;
using testing::NetnsPeer;
using testing::peerParameter;

const QString kType = QStringLiteral("_zelcor-wendarox._tcp");
const QString kFingerprint = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c");

// The `ip4` item lists two addresses, while the address query in the peer test expects just
// 192.0.2.1. The query's answer therefore cannot be mistaken for a copy of the TXT data.
DnsSdServiceSpec hostOneService(const QString& name)
{
    return { name, kType, 41288,
        { { QStringLiteral("v"), QStringLiteral("L10") }, { QStringLiteral("fp"), kFingerprint },
            { QStringLiteral("ip4"), QStringLiteral("192.0.2.1,10.1.2.3") } } };
}

TEST(NetnsDnssd, AnotherHostBrowsesResolvesAndQueriesTheAddressOfARegisteredService)
{
    if (netnsHostCount() < 2) {
        GTEST_SKIP() << "runs in the test hosts of tests/netns";
    }
    const QString name = QStringLiteral("Wendaro on host 1");
    DnsSdRegistration registration;
    registration.start(hostOneService(name));
    // The wait yields the name the service really got; equality with the requested one shows that
    // it was not renamed.
    EXPECT_EQ(QCoro::waitFor(waitUntilRegistered(registration, 10s)), name);

    NetnsPeer peer(2, QStringLiteral("NetnsDnssdPeer.FindsResolvesAndQueriesTheService"),
        { { QStringLiteral("NAME"), name }, { QStringLiteral("HOST"), QStringLiteral("host1.local.") },
            { QStringLiteral("ADDRESS"), QStringLiteral("192.0.2.1") } });
    // The 40 s match the peer's own limits up to this step: 20 s to find the service, 10 s to
    // resolve it and 10 s for the address.
    ASSERT_TRUE(peer.waitForStep(QStringLiteral("resolved"), 40s)) << qPrintable(peer.output());

    // Stopping has to wait for the peer's "resolved" step, because the peer still resolves and
    // queries the registered service until then. The stop is also what triggers the loss it waits
    // for next.
    registration.stop();
    EXPECT_TRUE(peer.waitForStep(QStringLiteral("lost"), 20s)) << qPrintable(peer.output());
    EXPECT_EQ(peer.waitForExit(10s), 0) << qPrintable(peer.output());
}

TEST(NetnsDnssdPeer, FindsResolvesAndQueriesTheService)
{
    if (!isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsDnssd in another test host";
    }
    const QString name = peerParameter("NAME");
    DnsSdBrowser browser;
    QList<DnsSdService> found;
    QList<DnsSdService> lost;
    QObject::connect(
        &browser, &DnsSdBrowser::serviceFound, [&](const DnsSdService& service) { found.append(service); });
    QObject::connect(
        &browser, &DnsSdBrowser::serviceLost, [&](const DnsSdService& service) { lost.append(service); });
    // Both signals are connected before browsing starts, so no early result is missed.
    browser.start(kType);
    // Finds the service by name, since browsing may report others of the same type. The iterator
    // points into the list passed in and is valid only until that list changes.
    const auto named = [&](const QList<DnsSdService>& services) {
        return std::find_if(
            services.cbegin(), services.cend(), [&](const auto& s) { return s.name == name; });
    };
    ASSERT_TRUE(testing::spinUntil([&] { return named(found) != found.cend(); }, 20s));
    // Copied out of the list, because a later serviceFound may append to it and invalidate the
    // iterator.
    const DnsSdService service = *named(found);
    // The browser reports the type with a closing dot that kType lacks.
    EXPECT_EQ(service.type, kType + QLatin1Char('.'));
    EXPECT_EQ(service.domain, QStringLiteral("local."));

    const DnsSdResolvedService resolved = QCoro::waitFor(resolveDnsSdService(service, 10s));
    EXPECT_EQ(resolved.hostTarget, peerParameter("HOST"));
    EXPECT_EQ(resolved.port, 41288);
    // The daemon may hand the TXT items back in another order; what counts is the set.
    const QMap<QString, QString> expectedTxt { { QStringLiteral("v"), QStringLiteral("L10") },
        { QStringLiteral("fp"), kFingerprint },
        { QStringLiteral("ip4"), QStringLiteral("192.0.2.1,10.1.2.3") } };
    EXPECT_EQ(resolved.txt, expectedTxt);

    const QList<QHostAddress> addresses
        = QCoro::waitFor(queryIpv4Addresses(resolved.hostTarget, service.interfaceIndex, 10s));
    EXPECT_EQ(addresses, QList<QHostAddress> { QHostAddress(peerParameter("ADDRESS")) });
    // Reached even when an EXPECT above has failed, as EXPECT does not end the test; host 1 learns
    // of that from the exit code.
    announcePeerStep(QStringLiteral("resolved"));

    ASSERT_TRUE(testing::spinUntil([&] { return named(lost) != lost.cend(); }, 15s));
    announcePeerStep(QStringLiteral("lost"));
}

TEST(NetnsDnssd, NameTakenOnThisDaemonFailsWithAConflictAndOnAnotherHostIsRenamed)
{
    if (netnsHostCount() < 1) {
        GTEST_SKIP() << "runs in the test hosts of tests/netns";
    }
    const QString name = QStringLiteral("Wendaro twice");
    DnsSdRegistration first;
    first.start(hostOneService(name));
    ASSERT_EQ(QCoro::waitFor(waitUntilRegistered(first, 10s)), name);

    DnsSdRegistration second;
    std::optional<DnsSdError> failure;
    DnsSdServiceSpec other = hostOneService(name);
    other.port = 41289;
    // The try block spans both calls, so a conflict counts whether it is thrown on starting or
    // while waiting.
    try {
        second.start(other);
        QCoro::waitFor(waitUntilRegistered(second, 10s));
    } catch (const DnsSdError& error) {
        failure = error;
    }
    // Has to be an ASSERT: the lines below dereference the optional, which is empty if the second
    // registration succeeded.
    ASSERT_TRUE(failure.has_value()) << "registered as " << qPrintable(second.registeredName());
    EXPECT_TRUE(failure->isNameConflict()) << failure->what();
    EXPECT_FALSE(second.isActive());
    EXPECT_TRUE(first.isRegistered());

    if (netnsHostCount() >= 2) {
        // The same name from another computer is found taken while that daemon probes it,
        // and it picks another name.
        NetnsPeer peer(2, QStringLiteral("NetnsDnssdPeer.RegistersATakenNameUnderAnother"),
            { { QStringLiteral("NAME"), name } });
        EXPECT_TRUE(peer.waitForStep(QStringLiteral("renamed"), 30s)) << qPrintable(peer.output());
        EXPECT_EQ(peer.waitForExit(10s), 0) << qPrintable(peer.output());
        EXPECT_TRUE(first.isRegistered());
        EXPECT_EQ(first.registeredName(), name);
    }
}

TEST(NetnsDnssdPeer, RegistersATakenNameUnderAnother)
{
    if (!isNetnsPeer()) {
        GTEST_SKIP() << "started by NetnsDnssd in another test host";
    }
    const QString name = peerParameter("NAME");
    DnsSdRegistration registration;
    registration.start(hostOneService(name));
    const QString registered = QCoro::waitFor(waitUntilRegistered(registration, 15s));
    // Only the prefix is checked, so "Wendaro twice #2" passes and so does any other number.
    EXPECT_TRUE(registered.startsWith(name + QStringLiteral(" #"))) << qPrintable(registered);
    EXPECT_EQ(registration.registeredName(), registered);
    announcePeerStep(QStringLiteral("renamed"));
}

} // namespace
} // namespace wendaro
