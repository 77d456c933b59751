#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/announcement_fixture.h"
#include "discovery/support/netns_peer.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::AnnouncementFixture;
using testing::runVoidTask;
using testing::spinUntil;

const QString kPeer = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c");

Device peerAt(const QString& ip, int port, const QString& fingerprint = kPeer)
{
    Device device;
    device.ip = ip;
    device.port = port;
    device.fingerprint = fingerprint;
    device.alias = QStringLiteral("Peer");
    return device;
}

MdnsServiceSighting sighting(QMap<QString, QString> txt, QStringList hosts = {}, int port = 41288)
{
    return { QStringLiteral("Peer PC"), port, std::move(hosts), std::move(txt) };
}

// Verification and loss handling of one browse run, over hooks that record what was asked.
class MdnsVerificationTest : public ::testing::Test {
protected:
    MdnsVerificationTest()
    {
        f.nearby().probeHello
            = [this](
                  QString ip, int, std::optional<QString> fingerprint) -> QCoro::Task<std::optional<Device>> {
            probed.append(ip);
            expectations.append(fingerprint);
            if (holdProbes) {
                co_await QCoro::sleepFor(200ms);
            }
            co_return answers.value(ip);
        };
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

    void verify(const MdnsServiceSighting& service)
    {
        runVoidTask(mdns.verifyMdnsService(service, f.fingerprint(), mdns.browseRun()));
    }
    QStringList mdnsLines() { return f.logLinesStartingWith(QStringLiteral("[mDNS]")); }

    AnnouncementFixture f { { .localIps = { QStringLiteral("192.168.1.20") } } };
    MdnsService mdns { f.container() };
    QStringList probed;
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
    EXPECT_TRUE(mdns.resolvedServices().isEmpty());
    EXPECT_TRUE(presence.isEmpty());
    EXPECT_EQ(mdnsLines(),
        QStringList {
            QStringLiteral("[mDNS] Could not verify any endpoint for Peer PC in 192.168.1.30,10.0.0.7") });
}

TEST_F(MdnsVerificationTest, OwnServiceAndForeignVersionsAreIgnoredWithoutALine)
{
    const QString ip4 = QStringLiteral("192.168.1.30");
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

TEST_F(MdnsVerificationTest, VerificationsOfOneFingerprintShareOneRun)
{
    holdProbes = true;
    answers.insert(QStringLiteral("192.168.1.30"), peerAt(QStringLiteral("192.168.1.30"), 41288));
    const MdnsServiceSighting service = sighting(
        { { QStringLiteral("fp"), kPeer }, { QStringLiteral("ip4"), QStringLiteral("192.168.1.30") } });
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
    mdns.handleServiceLost(QStringLiteral("Peer PC"), mdns.browseRun() + 1);
    EXPECT_TRUE(lost.isEmpty()) << "belongs to another browse run";
    mdns.handleServiceLost(QStringLiteral("Peer PC"), mdns.browseRun());
    EXPECT_EQ(mdnsLines(), QStringList { QStringLiteral("[mDNS] Lost Peer PC at 192.168.1.30") });
    EXPECT_EQ(lost, QList { peerAt(QStringLiteral("192.168.1.30"), 41288) });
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
    int failedStarts() { return f.logLinesStartingWith(QStringLiteral("[mDNS] Browse failed: ")).size(); }

    AnnouncementFixture f;
    MdnsService mdns { f.container() };
};

TEST_F(MdnsWithoutDaemon, FailedBrowseIsRetriedAfterOneTwoAndFourSecondsThenStops)
{
    EXPECT_EQ(MdnsServiceOptions {}.recoveryBaseDelay, 1s);
    QElapsedTimer clock;
    clock.start();
    runVoidTask(mdns.startBrowsing());
    EXPECT_EQ(failedStarts(), 1);
    EXPECT_TRUE(mdns.isRecoveryPending());
    QList<qint64> retriedAt;
    for (int retry = 2; retry <= 4; ++retry) {
        ASSERT_TRUE(spinUntil([&] { return failedStarts() == retry; }, 6s));
        retriedAt.append(clock.elapsed());
    }
    // Due at 1 s, 3 s and 7 s after the first failure.
    EXPECT_GE(retriedAt[0], 990);
    EXPECT_GE(retriedAt[1] - retriedAt[0], 1990);
    EXPECT_GE(retriedAt[2] - retriedAt[1], 3990);
    EXPECT_FALSE(mdns.isRecoveryPending());
    EXPECT_EQ(f.logLinesStartingWith(QStringLiteral("[mDNS] Browse recovery stopped")),
        QStringList { QStringLiteral("[mDNS] Browse recovery stopped after 3 retries; refresh to retry") });
    EXPECT_FALSE(mdns.isBrowsing());

    // A new start gets fresh retries.
    runVoidTask(mdns.startBrowsing());
    EXPECT_EQ(failedStarts(), 5);
    EXPECT_TRUE(mdns.isRecoveryPending());
    EXPECT_EQ(mdns.recoveryRetries(), 1);
}

TEST_F(MdnsWithoutDaemon, StopBrowsingCancelsAPendingRecovery)
{
    runVoidTask(mdns.startBrowsing());
    ASSERT_TRUE(mdns.isRecoveryPending());
    runVoidTask(mdns.stopBrowsing());
    EXPECT_FALSE(mdns.isRecoveryPending());
    spinUntil([] { return false; }, 1300ms);
    EXPECT_EQ(failedStarts(), 1);
}

TEST_F(MdnsWithoutDaemon, FailedAdvertisingReturnsToIdleAndIsTriedAgainOnTheNextStart)
{
    runVoidTask(mdns.startAdvertising(41288));
    EXPECT_FALSE(mdns.isAdvertising());
    runVoidTask(mdns.startAdvertising(41288));
    EXPECT_EQ(f.logLinesStartingWith(QStringLiteral("[mDNS] Advertise failed: ")).size(), 2);
    runVoidTask(mdns.stopAdvertising());
    EXPECT_TRUE(f.logLinesStartingWith(QStringLiteral("[mDNS] Stopped advertising")).isEmpty());
}

} // namespace
} // namespace wendaro
