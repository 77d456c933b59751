/*
 * Checks how MdnsService turns a sighted service into a verified endpoint, and how it handles lost
 * services and failed browsing or advertising. The verification tests pass sightings straight to
 * verifyMdnsService; hooks on the nearby object record the probes, presence marks and losses, and
 * answer from containers the test fills. The order of candidates is also tested on its own,
 * through probeOrder. The last fixture makes real start calls where no daemon can be reached and
 * reads the outcome from the network log.
 */
#include "discovery/dnssd/mdns_candidate_ranking.h"
#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/support/netns_peer.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::AnnouncementFixture;
using testing::runVoidTask;
using testing::spinUntil;

// Lower case is the form in which resolved services keep a fingerprint; some tests pass it through
// toUpper() to check that its case makes no difference.
const QString kPeer = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c");

// Serves as the answer of a probe, as a listed device and as the record of a loss, so that these
// can be compared as whole Device values.
Device peerAt(const QString& ip, int port, const QString& fingerprint = kPeer)
{
    Device device;
    device.ip = ip;
    device.port = port;
    device.fingerprint = fingerprint;
    device.alias = QStringLiteral("Peer");
    return device;
}

// Replaces only the source of this computer's networks; the other options keep their defaults.
MdnsServiceOptions ownNetworksOption(std::function<QList<OwnNetwork>()> ownNetworks)
{
    MdnsServiceOptions options;
    options.ownNetworks = std::move(ownNetworks);
    return options;
}

// The name is the same for each sighting: "Peer PC" is the key the tests look up in
// resolvedServices() and the name they pass to handleServiceLost.
MdnsServiceSighting sighting(QMap<QString, QString> txt, QStringList hosts = {}, int port = 41288)
{
    return { QStringLiteral("Peer PC"), port, std::move(hosts), std::move(txt) };
}

// Verification and loss handling of one browse run, over hooks that record what was asked.
class MdnsVerificationTest : public ::testing::Test {
protected:
    MdnsVerificationTest()
    {
        // Stands in for the network. The call is recorded before the first suspension, so probed
        // keeps the order in which probes start even when several overlap. The members are read
        // while the probe runs, so a test can change the script between two verifications. The
        // port is ignored: answers are chosen by address alone.
        f.nearby().probeHello = [this](QString ip, int, std::optional<QString> fingerprint,
                                    ProbeCancelToken cancel) -> QCoro::Task<std::optional<Device>> {
            probed.append(ip);
            expectations.append(fingerprint);
            tokens.insert(ip, cancel);
            ++running;
            // Keeps each probe open for 200 ms, long enough for a second verification to begin
            // while the first is still running.
            if (holdProbes) {
                co_await QCoro::sleepFor(200ms);
            }
            // A silent address answers nothing until its probe is given up (or 5 s).
            for (int waited = 0; silent.contains(ip) && !cancel->isCancelled() && waited < 500; ++waited) {
                co_await QCoro::sleepFor(10ms);
            }
            // Unlike a silent address, a slow one does not look at its cancel token, so it runs
            // its full delay even after it has been given up.
            if (slow.contains(ip)) {
                co_await QCoro::sleepFor(slow.value(ip));
            }
            // Counted down as the last use of the fixture's counters; the destructor waits for
            // this to reach 0.
            --running;
            // An address without an entry yields a default-constructed Device. The tests expect a
            // verification that knows the fingerprint to turn it down and go on to the next
            // candidate.
            co_return answers.value(ip);
        };
        // The requested fingerprint is lowered before the comparison but the listed one is not, so
        // a test must set listed with a lower-case fingerprint.
        f.nearby().deviceByFingerprint = [this](const std::optional<QString>& fingerprint) {
            return fingerprint && listed && listed->fingerprint == fingerprint->toLower() ? listed
                                                                                          : std::nullopt;
        };
        f.nearby().markPresence = [this](const QString& fingerprint, PresenceSource source) {
            presence.append({ fingerprint, source });
        };
        f.nearby().markServiceLost = [this](const QString& fingerprint, const QString& ip, int port) {
            lost.append(peerAt(ip, port, fingerprint));
        };
    }

    // Probes given up by a race end on their own; none may outlive the fixture.
    ~MdnsVerificationTest() override
    {
        // A silent probe that nobody cancels lasts about 5 s, so 6 s lets it finish. Its frame
        // still uses members of this fixture, which are destroyed right after this body.
        spinUntil([this] { return running == 0; }, 6s);
    }

    // Runs one verification to its end under the current browse run, so that a test can check the
    // results on the next line. The second argument is this device's own fingerprint, by which its
    // own service is recognised.
    void verify(const MdnsServiceSighting& service)
    {
        runVoidTask(mdns.verifyMdnsService(service, f.fingerprint(), mdns.browseRun()));
    }
    QStringList mdnsLines() { return f.logLinesStartingWith(QStringLiteral("[mDNS]")); }

    AnnouncementFixture f { { .localIps = { QStringLiteral("192.168.1.20") } } };
    // Empty unless a test fills it; no candidate then counts as this computer's own or as lying in
    // one of its subnets. The option's closure reads it when called, so it can be filled after
    // mdns has been built.
    QList<OwnNetwork> own;
    MdnsService mdns { f.container(), ownNetworksOption([this] { return own; }) };
    // The cancel token each probe received, by address, so that a test can see afterwards whether
    // the probe was given up.
    QHash<QString, ProbeCancelToken> tokens;
    QSet<QString> silent;
    QHash<QString, std::chrono::milliseconds> slow;
    int running = 0;
    QStringList probed;
    // The fingerprint each probe was told to expect, in the order of probed; empty when the
    // service advertised none.
    QList<std::optional<QString>> expectations;
    QMap<QString, Device> answers;
    std::optional<Device> listed;
    bool holdProbes = false;
    QList<std::pair<QString, PresenceSource>> presence;
    QList<Device> lost;
};

TEST_F(MdnsVerificationTest, ProbesTheRankedCandidatesUntilOneAnswersWithTheAdvertisedFingerprint)
{
    answers.insert(QStringLiteral("10.0.0.7"), peerAt(QStringLiteral("10.0.0.7"), 41300));
    verify(
        sighting({ { QStringLiteral("v"), QStringLiteral("L10") }, { QStringLiteral("fp"), kPeer.toUpper() },
                     { QStringLiteral("ip4"), QStringLiteral("203.0.113.9, 10.0.0.7") } },
            { QStringLiteral("192.168.1.30") }));
    EXPECT_EQ(probed, (QStringList { QStringLiteral("192.168.1.30"), QStringLiteral("10.0.0.7") }));
    EXPECT_EQ(expectations, QList<std::optional<QString>>(2, kPeer)) << "expected in lower case";
    // The port kept is the 41300 that the device reported, not the 41288 it advertised.
    EXPECT_EQ(mdns.resolvedServices().value(QStringLiteral("Peer PC")),
        (ResolvedService { QStringLiteral("10.0.0.7"), 41300, kPeer }));
    EXPECT_EQ(mdnsLines(),
        (QStringList { QStringLiteral("[mDNS] Peer PC advertised port 41288, but reported 41300"),
            QStringLiteral("[mDNS] Verified Peer PC at 10.0.0.7:41300") }));
    EXPECT_EQ(presence, (QList { std::pair(kPeer, PresenceSource::mdns) }));
}

TEST_F(MdnsVerificationTest, AnAnswerFromAnotherDeviceNeverVerifies)
{
    answers.insert(QStringLiteral("192.168.1.30"),
        peerAt(QStringLiteral("192.168.1.30"), 41288, QStringLiteral("ffff")));
    verify(sighting({ { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), QStringLiteral("192.168.1.30,10.0.0.7") } }));
    // One candidate answers with the fingerprint "ffff" and the other has no entry, so nothing may
    // be stored or marked present. A single line then reports the failure for both.
    EXPECT_TRUE(mdns.resolvedServices().isEmpty());
    EXPECT_TRUE(presence.isEmpty());
    EXPECT_EQ(mdnsLines(),
        QStringList {
            QStringLiteral("[mDNS] Could not verify any endpoint for Peer PC in 192.168.1.30,10.0.0.7") });
}

TEST_F(MdnsVerificationTest, OwnServiceAndForeignVersionsAreIgnoredWithoutALine)
{
    const QString ip4 = QStringLiteral("192.168.1.30");
    // The first sighting carries this device's own fingerprint in upper case, so recognising it
    // must not depend on case. The second is a valid peer except for its version, M10 instead of
    // L10.
    for (const auto& txt : { QMap<QString, QString> { { QStringLiteral("fp"), f.fingerprint().toUpper() },
                                 { QStringLiteral("ip4"), ip4 } },
             QMap<QString, QString> { { QStringLiteral("fp"), kPeer },
                 { QStringLiteral("v"), QStringLiteral("M10") }, { QStringLiteral("ip4"), ip4 } } }) {
        verify(sighting(txt));
    }
    EXPECT_TRUE(probed.isEmpty());
    EXPECT_TRUE(mdnsLines().isEmpty());

    // An empty version, and a service that names neither fingerprint nor version, are probed.
    verify(sighting({ { QStringLiteral("v"), QString() }, { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), ip4 } }));
    // Added only now, so that the sighting before it stays unverified. The next one advertises no
    // fingerprint, so the probe gets no expectation and the fingerprint is taken from this answer,
    // lowered from upper case.
    answers.insert(ip4, peerAt(ip4, 41288, kPeer.toUpper()));
    verify(sighting({ { QStringLiteral("ip4"), ip4 } }));
    EXPECT_EQ(probed, QStringList(2, ip4));
    EXPECT_EQ(expectations, (QList<std::optional<QString>> { kPeer, std::nullopt }));
    EXPECT_EQ(mdns.resolvedServices().value(QStringLiteral("Peer PC")).fingerprint, kPeer);
}

TEST_F(MdnsVerificationTest, ListedDeviceAtACandidateIsTakenWithoutAProbe)
{
    listed = peerAt(QStringLiteral("10.0.0.7"), 41288);
    verify(sighting({ { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), QStringLiteral("192.168.1.30,10.0.0.7") } }));
    EXPECT_TRUE(probed.isEmpty());
    EXPECT_EQ(
        mdnsLines(), QStringList { QStringLiteral("[mDNS] Using known endpoint Peer PC at 10.0.0.7:41288") });

    // Listed on another port: probed, best candidate (the known address) first.
    listed = peerAt(QStringLiteral("10.0.0.7"), 5000);
    verify(sighting({ { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), QStringLiteral("192.168.1.30,10.0.0.7") } }));
    EXPECT_EQ(probed, (QStringList { QStringLiteral("10.0.0.7"), QStringLiteral("192.168.1.30") }));
}

TEST(MdnsProbeOrder, NeverProbesThisComputersAddressesAndTriesItsOwnSubnetsFirst)
{
    // Bridge and tunnel set up before eth0, as container and VPN tools do.
    const QList<OwnNetwork> own { { QStringLiteral("172.17.0.1"), 16 }, { QStringLiteral("10.8.0.6"), 24 },
        { QStringLiteral("192.0.2.1"), 24 }, { QStringLiteral("127.0.0.1"), 8 } };
    // ranked is the list as the scoring left it, known the address the device is listed at, and
    // onLink the addresses the daemon found on the service's link. probed is the order expected
    // back, without this computer's own addresses.
    struct Case {
        QStringList ranked;
        std::optional<QString> known;
        QStringList probed;
        QStringList onLink = {};
    };
    const QList<Case> cases {
        // Every such host has the same bridge address: probing it reaches this computer.
        { { QStringLiteral("172.17.0.1"), QStringLiteral("10.8.0.9"), QStringLiteral("192.0.2.2") },
            std::nullopt, { QStringLiteral("10.8.0.9"), QStringLiteral("192.0.2.2") } },
        // Addresses of this computer's subnets first, ranking order within each group.
        { { QStringLiteral("10.99.0.5"), QStringLiteral("192.0.2.2"), QStringLiteral("203.0.113.4"),
              QStringLiteral("172.17.5.5") },
            std::nullopt,
            { QStringLiteral("192.0.2.2"), QStringLiteral("172.17.5.5"), QStringLiteral("10.99.0.5"),
                QStringLiteral("203.0.113.4") } },
        // The address the device is listed at stays first.
        { { QStringLiteral("10.99.0.5"), QStringLiteral("192.0.2.2") }, QStringLiteral("10.99.0.5"),
            { QStringLiteral("10.99.0.5"), QStringLiteral("192.0.2.2") } },
        // A host route (/32) shares no subnet; loopback addresses are this computer's.
        { { QStringLiteral("127.0.0.1"), QStringLiteral("10.8.1.1") }, std::nullopt,
            { QStringLiteral("10.8.1.1") } },
        { { QStringLiteral("172.17.0.1") }, std::nullopt, {} },
        // The tunnel's address lies in this computer's subnet too, but the daemon found the
        // host at the other address on the link where it saw the service.
        { { QStringLiteral("172.17.0.1"), QStringLiteral("10.8.0.9"), QStringLiteral("192.0.2.2") },
            std::nullopt, { QStringLiteral("192.0.2.2"), QStringLiteral("10.8.0.9") },
            { QStringLiteral("192.0.2.2") } },
        // Found on the link yet outside this computer's subnets: after the subnets' addresses,
        // before the other far ones; the known address still leads.
        { { QStringLiteral("10.99.0.5"), QStringLiteral("203.0.113.4"), QStringLiteral("192.0.2.2") },
            QStringLiteral("192.0.2.2"),
            { QStringLiteral("192.0.2.2"), QStringLiteral("203.0.113.4"), QStringLiteral("10.99.0.5") },
            { QStringLiteral("203.0.113.4"), QStringLiteral("192.0.2.2") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranked.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(probeOrder(c.ranked, own, c.known, c.onLink), c.probed);
    }
    EXPECT_FALSE(liesInNetwork(QStringLiteral("10.0.0.2"), { QStringLiteral("10.0.0.1"), 32 }));
}

TEST_F(MdnsVerificationTest, ASilentCandidateDoesNotHoldUpTheNextAndTheFirstAnswerWins)
{
    own = { { QStringLiteral("172.17.0.1"), 16 }, { QStringLiteral("10.8.0.6"), 24 },
        { QStringLiteral("10.77.0.1"), 24 } };
    // The tunnel peer address is silent; the bridge address is this computer's own.
    silent.insert(QStringLiteral("10.8.0.9"));
    answers.insert(QStringLiteral("10.77.0.2"), peerAt(QStringLiteral("10.77.0.2"), 41288));
    answers.insert(QStringLiteral("192.168.9.9"), peerAt(QStringLiteral("192.168.9.9"), 41288));
    slow.insert(QStringLiteral("192.168.9.9"), 3000ms);
    verify(sighting({ { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), QStringLiteral("172.17.0.1,10.8.0.9,10.77.0.2,192.168.9.9") } }));
    EXPECT_FALSE(probed.contains(QStringLiteral("172.17.0.1")));
    ASSERT_TRUE(probed.startsWith(QStringLiteral("10.8.0.9")));
    EXPECT_TRUE(probed.contains(QStringLiteral("10.77.0.2")));
    EXPECT_EQ(mdns.resolvedServices().value(QStringLiteral("Peer PC")).ip, QStringLiteral("10.77.0.2"));
    EXPECT_TRUE(mdnsLines().contains(QStringLiteral("[mDNS] Verified Peer PC at 10.77.0.2:41288")));
    // Whatever was still in flight is given up, so it cannot list the device elsewhere.
    ASSERT_TRUE(tokens.contains(QStringLiteral("10.8.0.9")));
    EXPECT_TRUE(tokens.value(QStringLiteral("10.8.0.9"))->isCancelled());
    EXPECT_FALSE(probed.contains(QStringLiteral("192.168.9.9"))) << "not started once a try had won";
}

TEST_F(MdnsVerificationTest, TheAddressFoundOnTheServicesLinkIsTriedBeforeATunnelsOne)
{
    own = { { QStringLiteral("172.17.0.1"), 16 }, { QStringLiteral("10.8.0.6"), 24 },
        { QStringLiteral("10.77.0.1"), 24 } };
    silent.insert(QStringLiteral("10.8.0.9"));
    answers.insert(QStringLiteral("10.77.0.2"), peerAt(QStringLiteral("10.77.0.2"), 41288));
    verify(sighting({ { QStringLiteral("fp"), kPeer },
                        { QStringLiteral("ip4"), QStringLiteral("172.17.0.1,10.8.0.9,10.77.0.2") } },
        { QStringLiteral("10.77.0.2") }));
    EXPECT_EQ(probed, QStringList { QStringLiteral("10.77.0.2") })
        << "the tunnel's silent address waited for nothing";
    EXPECT_TRUE(mdnsLines().contains(QStringLiteral("[mDNS] Verified Peer PC at 10.77.0.2:41288")));
}

TEST_F(MdnsVerificationTest, WhenNoCandidateAnswersTheLineNamesThemAll)
{
    own = { { QStringLiteral("10.77.0.1"), 24 } };
    verify(sighting({ { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), QStringLiteral("10.77.0.1,10.77.0.2,10.77.0.3") } }));
    EXPECT_EQ(probed, (QStringList { QStringLiteral("10.77.0.2"), QStringLiteral("10.77.0.3") }));
    EXPECT_EQ(mdnsLines(),
        QStringList { QStringLiteral(
            "[mDNS] Could not verify any endpoint for Peer PC in 10.77.0.1,10.77.0.2,10.77.0.3") });

    // Only this computer's own addresses: nothing to probe, and still the line.
    probed.clear();
    // mdnsLines() would otherwise still return the line of the first half.
    f.clearLog();
    verify(sighting(
        { { QStringLiteral("fp"), kPeer }, { QStringLiteral("ip4"), QStringLiteral("10.77.0.1") } }));
    EXPECT_TRUE(probed.isEmpty());
    EXPECT_EQ(mdnsLines(),
        QStringList { QStringLiteral("[mDNS] Could not verify any endpoint for Peer PC in 10.77.0.1") });
}

TEST_F(MdnsVerificationTest, ADeviceListedAtAPublicAddressIsProbedAtTheServicesPrivateOne)
{
    listed = peerAt(QStringLiteral("192.0.2.2"), 41288);
    answers.insert(QStringLiteral("10.77.0.2"), peerAt(QStringLiteral("10.77.0.2"), 41288));
    verify(sighting({ { QStringLiteral("fp"), kPeer },
        { QStringLiteral("ip4"), QStringLiteral("192.0.2.2,10.77.0.2") } }));
    // The listing matches an advertised address and the port, yet it is neither taken without a
    // probe nor tried first, because the sighting also offers a private address. value(0) gives an
    // empty string if nothing was probed, so the check then fails without reading past the end.
    EXPECT_EQ(probed.value(0), QStringLiteral("10.77.0.2"));
    EXPECT_EQ(mdns.resolvedServices().value(QStringLiteral("Peer PC")).ip, QStringLiteral("10.77.0.2"));

    // Without a private candidate the public listing is the known endpoint.
    probed.clear();
    verify(sighting(
        { { QStringLiteral("fp"), kPeer }, { QStringLiteral("ip4"), QStringLiteral("192.0.2.2") } }));
    EXPECT_TRUE(probed.isEmpty());
}

TEST_F(MdnsVerificationTest, VerificationsOfOneFingerprintShareOneRun)
{
    // Without the delay the first verification could finish before the second begins, and there
    // would be no run left to share.
    holdProbes = true;
    answers.insert(QStringLiteral("192.168.1.30"), peerAt(QStringLiteral("192.168.1.30"), 41288));
    const MdnsServiceSighting service = sighting(
        { { QStringLiteral("fp"), kPeer }, { QStringLiteral("ip4"), QStringLiteral("192.168.1.30") } });
    // Both tasks are created before either is waited for. A QCoro task runs at once up to its
    // first suspension, so the second call comes while the first is still held in its probe.
    auto first = mdns.verifyMdnsService(service, f.fingerprint(), mdns.browseRun());
    auto second = mdns.verifyMdnsService(service, f.fingerprint(), mdns.browseRun());
    runVoidTask(std::move(first));
    runVoidTask(std::move(second));
    EXPECT_EQ(probed.size(), 1);
}

TEST_F(MdnsVerificationTest, LossOfAVerifiedServiceAsksForAnImmediateCheck)
{
    mdns.handleServiceLost(QStringLiteral("Peer PC"), mdns.browseRun());
    EXPECT_TRUE(mdnsLines().isEmpty()) << "never verified";

    answers.insert(QStringLiteral("192.168.1.30"), peerAt(QStringLiteral("192.168.1.30"), 41288));
    verify(sighting(
        { { QStringLiteral("fp"), kPeer }, { QStringLiteral("ip4"), QStringLiteral("192.168.1.30") } }));
    f.clearLog();
    // A loss reported under another run number must change nothing: the service stays resolved,
    // which is what lets the same loss succeed under the current run below.
    mdns.handleServiceLost(QStringLiteral("Peer PC"), mdns.browseRun() + 1);
    EXPECT_TRUE(lost.isEmpty()) << "belongs to another browse run";
    mdns.handleServiceLost(QStringLiteral("Peer PC"), mdns.browseRun());
    EXPECT_EQ(mdnsLines(), QStringList { QStringLiteral("[mDNS] Lost Peer PC at 192.168.1.30") });
    // The loss is passed on with the verified fingerprint, address and port, so the check can go
    // to the endpoint that was in use.
    EXPECT_EQ(lost, QList { peerAt(QStringLiteral("192.168.1.30"), 41288) });
    // With the entry gone, a further loss of the same name would count as that of a service never
    // verified.
    EXPECT_TRUE(mdns.resolvedServices().isEmpty());
}

// Outside the test hosts no DNS-SD daemon is reachable, so every browse start fails at once.
class MdnsWithoutDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testing::netnsHostCount() > 0) {
            GTEST_SKIP() << "the test hosts have a daemon";
        }
    }
    // A failed start writes one such line, so this counts the attempts: the explicit starts and
    // the retries together.
    int failedStarts() { return f.logLinesStartingWith(QStringLiteral("[mDNS] Browse failed: ")).size(); }

    AnnouncementFixture f;
    MdnsService mdns { f.container() };
};

TEST_F(MdnsWithoutDaemon, FailedBrowseIsRetriedAfterOneTwoAndFourSecondsThenStops)
{
    // The bounds below rest on this default: the delay starts at 1 s and doubles to 2 s and 4 s.
    EXPECT_EQ(MdnsServiceOptions {}.recoveryBaseDelay, 1s);
    runVoidTask(mdns.startBrowsing());
    EXPECT_EQ(failedStarts(), 1);
    EXPECT_TRUE(mdns.isRecoveryPending());
    for (int retry = 2; retry <= 4; ++retry) {
        ASSERT_TRUE(spinUntil([&] { return failedStarts() == retry; }, 10s));
    }
    // Due 1 s, 2 s and 4 s after each failure, timed by the log's own entries: a busy machine
    // may notice a retry late, but never sees it early.
    QList<QDateTime> failedAt;
    for (const LogEntry& entry : f.container().read(networkLogProvider).state()) {
        if (entry.log.startsWith(QLatin1String("[mDNS] Browse failed: "))) {
            failedAt.append(entry.timestamp);
        }
    }
    ASSERT_EQ(failedAt.size(), 4);
    // The differences below need the entries oldest first, whatever order the log keeps them in.
    std::sort(failedAt.begin(), failedAt.end());
    // Each bound sits 10 ms under the nominal delay of 1000, 2000 or 4000 ms. There is no upper
    // bound here; the 10 s limit on each wait above stops a retry that never comes.
    EXPECT_GE(failedAt[0].msecsTo(failedAt[1]), 990);
    EXPECT_GE(failedAt[1].msecsTo(failedAt[2]), 1990);
    EXPECT_GE(failedAt[2].msecsTo(failedAt[3]), 3990);
    // The third retry has failed too, so none is scheduled and browsing stays off until it is
    // started again.
    EXPECT_FALSE(mdns.isRecoveryPending());
    EXPECT_EQ(f.logLinesStartingWith(QStringLiteral("[mDNS] Browse recovery stopped")),
        QStringList { QStringLiteral("[mDNS] Browse recovery stopped after 3 retries; refresh to retry") });
    EXPECT_FALSE(mdns.isBrowsing());

    // A new start gets fresh retries.
    runVoidTask(mdns.startBrowsing());
    // Four attempts came before, so this start makes the fifth line.
    EXPECT_EQ(failedStarts(), 5);
    EXPECT_TRUE(mdns.isRecoveryPending());
    // The count has begun again: 1 stands for the retry this failure has just scheduled, not for a
    // fourth after the earlier three.
    EXPECT_EQ(mdns.recoveryRetries(), 1);
}

TEST_F(MdnsWithoutDaemon, StopBrowsingCancelsAPendingRecovery)
{
    runVoidTask(mdns.startBrowsing());
    ASSERT_TRUE(mdns.isRecoveryPending());
    runVoidTask(mdns.stopBrowsing());
    EXPECT_FALSE(mdns.isRecoveryPending());
    // The first retry would be due after 1 s, so 1.3 s is long enough for one that was not
    // cancelled to show up as a second failed start.
    spinUntil([] { return false; }, 1300ms);
    EXPECT_EQ(failedStarts(), 1);
}

TEST_F(MdnsWithoutDaemon, FailedAdvertisingReturnsToIdleAndIsTriedAgainOnTheNextStart)
{
    runVoidTask(mdns.startAdvertising(41288));
    EXPECT_FALSE(mdns.isAdvertising());
    // A second attempt is made only if the first failure left the service idle; the two failure
    // lines show that this start was not taken for one already running.
    runVoidTask(mdns.startAdvertising(41288));
    EXPECT_EQ(f.logLinesStartingWith(QStringLiteral("[mDNS] Advertise failed: ")).size(), 2);
    // Nothing was ever advertised, so stopping must not log that advertising has stopped.
    runVoidTask(mdns.stopAdvertising());
    EXPECT_TRUE(f.logLinesStartingWith(QStringLiteral("[mDNS] Stopped advertising")).isEmpty());
}

} // namespace
} // namespace wendaro
