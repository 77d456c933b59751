/*
 * Probes a fake peer on the loopback address and checks which answers become a Device, what is
 * sent and what is logged. The peer presents the certificate of peerIdentity(), while registerJson
 * can put any fingerprint into the body, so the tests can make the two agree or differ. Info and
 * hello probes both go through the PeerProbeClient of the fixture's container, whose network log
 * the tests read afterwards.
 */
#include "core/identity/security_context_generator.h"
#include "discovery/nearby/nearby_fixture.h"
#include "transfers/clients/fake_peer_server.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using testing::FakePeerServer;
using testing::NearbyFixture;

// Generated on first use and then shared, so the certificate hash is the same in each test of the
// run.
const StoredSecurityContext& peerIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

// Differs from the hash of the peer's certificate, so neither an answer nor an expectation that
// carries it may lead to a device.
const QString kOther = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// The port is a text pasted in without quotes, which makes it a JSON number and lets a case
// announce one that is out of range, such as 70000.
QByteArray registerJson(const QString& fingerprint, const QString& port = QStringLiteral("5000"),
    const QString& version = QStringLiteral("L10"))
{
    return QStringLiteral(
        R"({"alias":"Peer","deviceModel":"Tower","deviceType":"windows","fingerprint":"%1","port":%2,"version":"%3"})")
        .arg(fingerprint, port, version)
        .toUtf8();
}

struct ProbeFixture {
    NearbyFixture f { { .realProbes = true } };
    FakePeerServer peer { peerIdentity() };
    PeerProbeClient& probes() { return f.container().read(peerProbeClientProvider); }

    // Without `expected` the answer is held only against the certificate of the connection; with
    // it, the peer must also be the device the caller had in mind.
    std::optional<Device> info(std::optional<QString> expected = std::nullopt, bool announce = false)
    {
        return testing::runTask(
            probes().probeInfo(QStringLiteral("127.0.0.1"), peer.port(), announce, expected));
    }
    std::optional<Device> hello(std::optional<QString> expected = std::nullopt)
    {
        return testing::runTask(probes().postHello(QStringLiteral("127.0.0.1"), peer.port(), expected));
    }
};

TEST(PeerProbes, AcceptsAnAnswerOnlyWhenItsFingerprintIsThatOfTheConnectionsCertificate)
{
    const QString own = peerIdentity().certificateHash;
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> expected;
        bool accepted;
        const char* logLine; // for a refused answer
    };
    const QList<Case> cases {
        { "letter case does not matter", registerJson(own.toUpper()), own.toUpper(), true, nullptr },
        { "port 0 falls back to the probed port", registerJson(own, QStringLiteral("0")), std::nullopt, true,
            nullptr },
        { "port 70000 too", registerJson(own, QStringLiteral("70000")), std::nullopt, true, nullptr },
        { "another fingerprint than the certificate", registerJson(kOther), std::nullopt, false,
            "[TCP] Certificate fingerprint mismatch from 127.0.0.1: expected DTO "
            "0123456789abcdef0123456789abcdef01234567" },
        { "another fingerprint than expected", registerJson(kOther), own, false,
            "[TCP] Device fingerprint mismatch from 127.0.0.1" },
        { "a version that does not start with L",
            registerJson(own, QStringLiteral("5000"), QStringLiteral("X10")), std::nullopt, false, nullptr },
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with an empty log, so a line written for one case
        // cannot satisfy the next.
        ProbeFixture p;
        p.peer.answer.body = c.body;
        const std::optional<Device> device = p.info(c.expected);
        ASSERT_EQ(device.has_value(), c.accepted) << c.name;
        if (device) {
            // Compared exactly, so the upper-cased answer of the first case must still yield the
            // spelling of certificateHash.
            EXPECT_EQ(device->fingerprint, own) << c.name;
            EXPECT_EQ(device->ip, QStringLiteral("127.0.0.1"));
            // An announced 5000 is taken over. 0 and 70000 lie outside 1 to 65535, so the device
            // gets the port that was probed.
            EXPECT_EQ(device->port, c.body.contains("\"port\":5000") ? 5000 : p.peer.port()) << c.name;
            EXPECT_EQ(device->deviceType, DeviceType::windows);
        }
        if (c.logLine) {
            EXPECT_TRUE(p.f.logContains(QString::fromLatin1(c.logLine))) << c.name;
        }
    }
}

TEST(PeerProbes, APinnedProbeNeverSendsToAnotherCertificate)
{
    ProbeFixture p;
    p.peer.answer.body = registerJson(kOther);
    // Body and expectation agree on kOther and only the certificate differs, so checking the body
    // alone would accept this peer.
    EXPECT_FALSE(p.info(kOther).has_value());
    EXPECT_TRUE(p.peer.requestLines.isEmpty()) << "the handshake was refused before the request";

    // Nothing is paired here: the failed hello says that another device answered.
    EXPECT_FALSE(p.hello(kOther).has_value());
    EXPECT_TRUE(p.f.logContains(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: The answer came from "
                                               "another device than expected")
                                    .arg(p.peer.port())));
    EXPECT_FALSE(p.f.logContains(QStringLiteral("paired")));
}

TEST(PeerProbes, ACancelledHelloIsAbortedOrNotSentAndLogsNoFailure)
{
    ProbeFixture p;
    p.peer.answer.body = registerJson(peerIdentity().certificateHash);
    const auto cancelled = std::make_shared<ProbeCancel>();
    cancelled->cancel();
    // Cancelled before the call: the log stays empty, without even the line that announces the
    // sending.
    EXPECT_FALSE(testing::runTask(
        p.probes().postHello(QStringLiteral("127.0.0.1"), p.peer.port(), std::nullopt, cancelled))
                     .has_value());
    EXPECT_TRUE(p.f.container().read(networkLogProvider).state().isEmpty()) << "not even sent";

    const auto cancel = std::make_shared<ProbeCancel>();
    // A QCoro task starts at the call, so this hello is already under way when cancel() runs. It
    // must end without a device, and the cancellation must not be reported as a failure.
    auto hello = p.probes().postHello(QStringLiteral("127.0.0.1"), p.peer.port(), std::nullopt, cancel);
    cancel->cancel();
    EXPECT_FALSE(testing::runTask(std::move(hello)).has_value());
    EXPECT_FALSE(p.f.logContains(QStringLiteral("[TCP] Failed /HELLO")));
}

TEST(PeerProbes, FailuresYieldNothingAndOnlyHelloLogsThem)
{
    struct Case {
        int status;
        QByteArray body;
    };
    // Two error statuses, and a 200 whose body is valid JSON but an array instead of an object.
    const QList<Case> cases { { 412, R"({"message":"Self-discovered"})" },
        { 405, R"({"message":"Not allowed"})" }, { 200, "[]" } };
    for (const Case& c : cases) {
        ProbeFixture p;
        p.peer.answer.status = c.status;
        p.peer.answer.body = c.body;
        EXPECT_FALSE(p.info().has_value()) << c.status;
        // Has to be checked before the hello below, which writes to the same log.
        EXPECT_TRUE(p.f.container().read(networkLogProvider).state().isEmpty()) << c.status;
        EXPECT_FALSE(p.hello().has_value()) << c.status;
        EXPECT_TRUE(
            p.f.logContains(QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1:%1").arg(p.peer.port())));
        EXPECT_TRUE(
            p.f.logContains(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: ").arg(p.peer.port())))
            << c.status;
    }
}

TEST(PeerProbes, DescribeThisDeviceFromTheRunningServerOrTheSettings)
{
    ProbeFixture p;
    p.peer.answer.body = registerJson(peerIdentity().certificateHash);
    testing::runVoidTask(p.f.settings().setDeviceName(QStringLiteral("Desk")));
    testing::runVoidTask(p.f.settings().setPort(4000));

    // The server is stopped, so name and port come from the settings just made.
    RegisterDto own = p.probes().ownRegisterDto();
    EXPECT_EQ(own.alias, QStringLiteral("Desk"));
    EXPECT_EQ(own.port, 4000);
    EXPECT_EQ(own.fingerprint, testing::serverIdentity().fingerprint);
    EXPECT_EQ(own.version, QStringLiteral("L10"));
    EXPECT_EQ(own.deviceModel, QStringLiteral("Test Model"));

    // Hello posts the description of this device as its body, so parsing the body must give back
    // the same value.
    ASSERT_TRUE(p.hello().has_value());
    EXPECT_EQ(p.peer.requests.last().method, QByteArray("POST"));
    EXPECT_EQ(fromJsonText<RegisterDto>(p.peer.requests.last().body), own);

    // The info probe has no such body to check; it tells the peer about this device in the query
    // of its target.
    ASSERT_TRUE(p.info(std::nullopt, true).has_value());
    const QByteArray target = p.peer.requests.last().target;
    EXPECT_TRUE(target.contains("deviceId=" + testing::serverIdentity().fingerprint.toLatin1()));
    EXPECT_TRUE(target.contains("announce=true"));
    EXPECT_FALSE(target.contains("port=")) << "no port while the server is stopped";

    // From here the running server is the source: its alias and port 4100 win over `Desk` and 4000
    // in the settings, and the port now closes the query.
    p.f.serverRuns(true, 4100);
    EXPECT_EQ(p.probes().ownRegisterDto().alias, QStringLiteral("This Computer"));
    EXPECT_EQ(p.probes().ownRegisterDto().port, 4100);
    ASSERT_TRUE(p.info(std::nullopt, true).has_value());
    EXPECT_TRUE(p.peer.requests.last().target.endsWith("announce=true&port=4100"));
}

} // namespace
} // namespace wendaro
