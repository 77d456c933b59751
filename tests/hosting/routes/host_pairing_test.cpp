/*
 * Drives the host's device routes (/info, /hello and /pair) over real TLS connections and builds
 * one pairing candidate directly. Outcomes are read from the answers, from the devices in
 * fixture.recorded, and from the container's paired devices and network log. A pair request stays
 * open while it waits, so a test sends it, spins the event loop until it is pending, answers it or
 * drops the connection, and then looks at the result. The rate limiters run on fixture.now, which
 * stands still until a test moves it, while the time limit for answering a pair request runs on
 * real time.
 */
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/settings/settings_notifier.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "hosting/server/server_test_fixture.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// Made on first use: the identity's key needs the TLS backend, which needs the application
// object that a namespace-scope constant would be made before.
const QString& peerFingerprint()
{
    return clientIdentity().fingerprint;
}

bool logContains(ServerFixture& fixture, const QString& text)
{
    // Looks for the text anywhere in an entry, over all entries the log holds. Several cases in
    // one fixture therefore need texts that differ, or an earlier entry would satisfy a later
    // check.
    for (const LogEntry& entry : fixture.container().read(networkLogProvider).state()) {
        if (entry.log.contains(text)) {
            return true;
        }
    }
    return false;
}

bool pairIsPending(ServerFixture& fixture)
{
    // An empty state counts as nothing pending. The handler is there only while a pair request
    // waits, so tests use it both to know when to answer and to see the slot freed.
    const OptionalServerState& state = fixture.server().state();
    return state && state->pairResponseHandler.has_value();
}

FavoriteDevice pairedPeer(const QString& id = QStringLiteral("host-side-id"))
{
    // The address and alias differ from what the requests send, so a test can tell an updated
    // field from a kept one. editedAlias and allowWrite are settings of this host, which a hello
    // or a new pairing must leave alone.
    FavoriteDevice device;
    device.id = id;
    device.fingerprint = peerFingerprint();
    device.ip = QStringLiteral("10.0.0.9");
    device.port = 41288;
    device.alias = QStringLiteral("Old Name");
    device.deviceType = DeviceType::android;
    device.pairId = QStringLiteral("peer-side-id");
    device.allowWrite = false;
    device.editedAlias = QStringLiteral("My Phone");
    return device;
}

} // namespace

TEST(HostInfoRoute, AnswersTheHostDescriptionAndItsRefusals)
{
    ServerFixture fixture;
    const quint16 port = fixture.start(QStringLiteral("  Host Computer  "));
    ASSERT_EQ(port, 41288);

    const PeerAnswer info
        = peerRequest("GET", port, QStringLiteral("/zelcor/remote/info?deviceId=") + peerFingerprint());
    ASSERT_EQ(info.status, 200);
    const RegisterDto host = fromJsonText<RegisterDto>(info.body);
    EXPECT_EQ(host.alias, QStringLiteral("Host Computer"));
    EXPECT_EQ(host.fingerprint, serverIdentity().fingerprint);
    EXPECT_EQ(host.port, 41288);
    EXPECT_EQ(host.deviceType, DeviceType::linux);
    EXPECT_EQ(host.deviceModel, QStringLiteral("Test Model"));
    EXPECT_EQ(host.version, QStringLiteral("L10"));

    // Its own id is answered 412 even when discovery is off; anyone else then gets 404.
    bool discoverable = false;
    fixture.hooks().isDiscoverable = [&] { return discoverable; };
    // Upper case shows that the id is compared without regard to case; otherwise the server would
    // take itself for a stranger and answer 404 here.
    const PeerAnswer self = peerRequest("GET", port,
        QStringLiteral("/zelcor/remote/info?deviceId=") + serverIdentity().fingerprint.toUpper());
    EXPECT_EQ(self.status, 412);
    EXPECT_EQ(self.message(), QStringLiteral("Self-discovered"));
    const PeerAnswer hidden = peerRequest("GET", port, QStringLiteral("/zelcor/remote/info"));
    EXPECT_EQ(hidden.status, 404);
    EXPECT_EQ(hidden.message(), QStringLiteral("Not available"));

    const PeerAnswer head = peerRequest("HEAD", port, QStringLiteral("/zelcor/remote/info"));
    EXPECT_EQ(head.status, 404);
    EXPECT_TRUE(head.body.isEmpty());
}

TEST(HostInfoRoute, AnnounceLogsAndProbesTheCallerBack)
{
    ServerFixture fixture;
    QList<std::pair<QString, int>> probed;
    // Stands in for the probe back to the caller. It notes where the probe went and hands back a
    // device, which the server then records; the loop below waits for that record as the sign that
    // the probe has finished.
    fixture.hooks().requestDevice
        = [&](QString ip, int port, std::optional<QString>) -> QCoro::Task<std::optional<Device>> {
        probed.append({ ip, port });
        Device device;
        device.ip = ip;
        device.port = port;
        device.fingerprint = peerFingerprint();
        co_return device;
    };
    const quint16 port = fixture.start();

    // An unusable port is still logged: 70000 appears as given because it is a number, though it
    // lies above 65535 and must not be probed, while abc is logged as invalid.
    const struct {
        QString query;
        QString logged;
        std::optional<int> probedPort;
    } cases[] = {
        { QStringLiteral("&port=5000"), QStringLiteral("127.0.0.1:5000"), 5000 },
        { QString(), QStringLiteral("127.0.0.1:41288"), 41288 }, // no port: this server's own
        { QStringLiteral("&port=abc"), QStringLiteral("127.0.0.1:invalid"), std::nullopt },
        { QStringLiteral("&port=70000"), QStringLiteral("127.0.0.1:70000"), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        probed.clear();
        fixture.recorded.clear();
        const PeerAnswer answer = peerRequest("GET", port,
            QStringLiteral("/zelcor/remote/info?announce=1&deviceId=") + peerFingerprint() + c.query);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(logContains(fixture, QStringLiteral("[TCP] Received /INFO from ") + c.logged));
        if (c.probedPort) {
            // The probe may still be running when the answer arrives. If none was made, value(0)
            // yields a default pair with port 0, which fails the comparison instead of reading
            // past the list.
            ASSERT_TRUE(spinUntil([&] { return !fixture.recorded.isEmpty(); }));
            EXPECT_EQ(probed.value(0).second, *c.probedPort);
        } else {
            // Nothing signals a probe that does not happen. A condition that is never true keeps
            // the event loop running for 50 ms, so a wrongly started probe can show itself.
            spinUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_TRUE(probed.isEmpty());
        }
    }
}

TEST(HostInfoRoute, InfoLimiterAllowsSixtyAMinutePerAddress)
{
    ServerFixture fixture;
    const quint16 port = fixture.start();
    // The readiness probe has taken one token of the loopback address already.
    int accepted = 1;
    // Counting from 1, 59 more answers of 200 bring the count to the limit of 60. The bound of 70
    // ends the loop if the limiter never refuses; the count would then be 70 and the check fail.
    while (accepted < 70 && peerRequest("GET", port, QStringLiteral("/zelcor/remote/info")).status == 200) {
        ++accepted;
    }
    EXPECT_EQ(accepted, 60);
    EXPECT_EQ(peerRequest("GET", port, QStringLiteral("/zelcor/remote/info")).message(),
        QStringLiteral("Too many requests"));
    // Sixty a minute is one token a second, so moving the clock by 1 s pays for one further
    // request.
    fixture.now += std::chrono::seconds(1);
    EXPECT_EQ(peerRequest("GET", port, QStringLiteral("/zelcor/remote/info")).status, 200);
}

TEST(HostHelloRoute, RecordsTheCallerAndUpdatesItsPairedAddress)
{
    ServerFixture fixture;
    runVoidTask(fixture.container()
                    .read(favoriteDevicesProvider)
                    .dispatch(SaveFavoriteDeviceAction { pairedPeer() }));
    const quint16 port = fixture.start();

    const PeerAnswer answer = peerRequest("POST", port, QStringLiteral("/zelcor/remote/hello"),
        registerJson(clientIdentity(), QStringLiteral("New Name"), QStringLiteral("5001")));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(fromJsonText<RegisterDto>(answer.body).fingerprint, serverIdentity().fingerprint);
    ASSERT_EQ(fixture.recorded.size(), 1);
    EXPECT_EQ(fixture.recorded[0].ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fixture.recorded[0].port, 5001);
    EXPECT_TRUE(logContains(fixture, QStringLiteral("[TCP] Received /HELLO from New Name, 127.0.0.1:5001")));

    // The stored entry had another address and alias, so the fingerprint is what ties the hello to
    // it. A hello refreshes alias, address and port, but neither the name given on this host nor
    // the rights: My Phone and the denied write access stay.
    const FavoriteDevice updated = fixture.container().read(favoriteDevicesProvider).state().value(0);
    EXPECT_EQ(updated.alias, QStringLiteral("New Name"));
    EXPECT_EQ(updated.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(updated.port, 5001);
    EXPECT_EQ(updated.editedAlias, QStringLiteral("My Phone"));
    EXPECT_FALSE(updated.allowWrite);
}

TEST(HostHelloRoute, RefusesWhatItMustNotRecord)
{
    ServerFixture fixture;
    const quint16 port = fixture.start();
    // The expected status names the check that stops each hello. The port is passed as JSON text,
    // which lets null stand where a number belongs. For its own fingerprint the server's
    // certificate is presented too, so that the certificate check has nothing to refuse. The
    // oversized body is one byte over 65536; as bare spaces it is no JSON either, so 413 rather
    // than 400 shows that the size is checked before parsing.
    const struct {
        const char* name;
        QByteArray body;
        const TestTlsIdentity* presented;
        int status;
        QString message;
    } cases[] = {
        { "own fingerprint", registerJson(serverIdentity()), &serverIdentity(), 412,
            QStringLiteral("Self-discovered") },
        { "other version",
            registerJson(clientIdentity(), QStringLiteral("P"), QStringLiteral("5000"), QStringLiteral("X2")),
            &clientIdentity(), 405, QStringLiteral("Not allowed") },
        { "port 0", registerJson(clientIdentity(), QStringLiteral("P"), QStringLiteral("0")),
            &clientIdentity(), 400, QStringLiteral("Sender port is invalid") },
        { "port 70000", registerJson(clientIdentity(), QStringLiteral("P"), QStringLiteral("70000")),
            &clientIdentity(), 400, QStringLiteral("Sender port is invalid") },
        { "no port", registerJson(clientIdentity(), QStringLiteral("P"), QStringLiteral("null")),
            &clientIdentity(), 400, QStringLiteral("Sender port is invalid") },
        { "another device's certificate", registerJson(clientIdentity()), &otherClientIdentity(), 401,
            QStringLiteral("Certificate does not match") },
        { "no certificate", registerJson(clientIdentity()), nullptr, 401,
            QStringLiteral("Certificate does not match") },
        { "too large", QByteArray(65537, ' '), &clientIdentity(), 413,
            QStringLiteral("Request body too large") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PeerAnswer answer
            = peerRequest("POST", port, QStringLiteral("/zelcor/remote/hello"), c.body, c.presented);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.message(), c.message);
    }
    EXPECT_TRUE(fixture.recorded.isEmpty());
    EXPECT_TRUE(logContains(
        fixture, QStringLiteral("[TCP] Rejected /HELLO from 127.0.0.1: certificate does not match")));

    // On this route the discovery check comes first: even the server's own fingerprint gets 404,
    // where /info answers 412 in the same state.
    fixture.hooks().isDiscoverable = [] { return false; };
    EXPECT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/hello"),
                  registerJson(serverIdentity()), &serverIdentity())
                  .status,
        404);
}

// A hello over a connection of its own from the given loopback address.
int helloFrom(quint16 port, const QString& address, const TestTlsIdentity& identity)
{
    // The source address has to be bound before connecting, because the server sees it as the
    // caller's address and counts hellos by it. Linux treats the whole 127 block as loopback, so a
    // second address needs no setup.
    RawTlsClient client(port, &identity);
    client.bindTo(QHostAddress(address));
    if (!client.connect()) {
        return 0;
    }
    const QByteArray body = registerJson(identity);
    client.send("POST /zelcor/remote/hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const std::optional<RawResponse> answer = client.readResponse();
    return answer ? answer->status : 0;
}

TEST(HostHelloRoute, CertificatesOfNoPairedDeviceSayHelloOnlySoOftenFromOneAddress)
{
    ServerFixture fixture;
    FavoriteDevice paired = pairedPeer();
    // With this fingerprint stored, otherClientIdentity() is the paired device and
    // clientIdentity() the stranger, the reverse of what pairedPeer() sets up.
    paired.fingerprint = otherClientIdentity().fingerprint;
    runVoidTask(
        fixture.container().read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { paired }));
    const quint16 port = fixture.start();

    int accepted = 0;
    // The clock stands still, so no token comes back during the loop: 20 hellos pass and the 21st
    // ends it. The bound of 30 matters only if nothing is ever refused.
    while (accepted < 30 && helloFrom(port, QStringLiteral("127.0.0.1"), clientIdentity()) == 200) {
        ++accepted;
    }
    EXPECT_EQ(accepted, 20);
    const PeerAnswer refused = peerRequest("POST", port, QStringLiteral("/zelcor/remote/hello"),
        registerJson(clientIdentity()), &clientIdentity());
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.message(), QStringLiteral("Too many requests"));
    const qsizetype recorded = fixture.recorded.size();

    // The paired device is never held back, nor is a stranger at another address.
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(helloFrom(port, QStringLiteral("127.0.0.1"), otherClientIdentity()), 200) << i;
    }
    EXPECT_EQ(helloFrom(port, QStringLiteral("127.0.0.2"), clientIdentity()), 200);
    EXPECT_EQ(fixture.recorded.size(), recorded + 26);
    // Three seconds give the address one more.
    fixture.now += std::chrono::seconds(3);
    // Twenty a minute is one every three seconds. This hello uses up that token and the next is
    // refused, so the pause does not refill the whole allowance.
    EXPECT_EQ(helloFrom(port, QStringLiteral("127.0.0.1"), clientIdentity()), 200);
    EXPECT_EQ(helloFrom(port, QStringLiteral("127.0.0.1"), clientIdentity()), 429);
}

TEST(HostHelloRoute, APeersTextsAreCutAndCannotWriteALineOfTheirOwn)
{
    CapturedLog console;
    ServerFixture fixture;
    const quint16 port = fixture.start();
    const QString forged = QStringLiteral("2000-01-01 00:00:00.000    [INFO] [Server] Server stopped.");
    // In the raw string \n stays a backslash and an n, which JSON decodes into a real line break
    // inside the alias. Logged as it is, the rest of the alias would begin a line that looks like
    // one of the program's own.
    const QByteArray lineBreak = QStringLiteral(
        R"({"alias":"Desk\n%1","deviceType":"windows","fingerprint":"%2","port":5000,"version":"L10"})")
                                     .arg(forged, clientIdentity().fingerprint)
                                     .toUtf8();
    ASSERT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/hello"), lineBreak).status, 200);
    // 60,000 characters keep the body under the limit of 65,536 bytes, so the name reaches the
    // code that shortens it instead of being refused with 413.
    const QByteArray huge = registerJson(clientIdentity(), QString(60'000, QLatin1Char('n')));
    ASSERT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/hello"), huge).status, 200);

    for (const QString& line : console.text().split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("2000-01-01"))) << line.toStdString();
    }
    EXPECT_TRUE(console.has({ QStringLiteral("[TCP] Received /HELLO from Desk\\n2000-01-01") }));
    ASSERT_EQ(fixture.recorded.size(), 2);
    // Only the log escapes: the recorded device keeps its real line break. This alias is 63
    // characters long and so is not cut, whereas the one of 60,000 is cut to 100 in the record and
    // in the log.
    EXPECT_EQ(fixture.recorded[0].alias, QStringLiteral("Desk\n") + forged);
    EXPECT_EQ(fixture.recorded[1].alias, QString(100, QLatin1Char('n')));
    EXPECT_FALSE(console.text().contains(QString(101, QLatin1Char('n'))));
}

TEST(HostDeviceRoutes, MalformedBodiesAreCleanRefusals)
{
    ServerFixture fixture;
    const quint16 port = fixture.start();
    const QByteArray valid = pairJson(clientIdentity());
    // The bodies cover empty input, JSON of the wrong kind, missing and wrongly typed fields, and
    // broken syntax. The 30,000 nested brackets are well-formed JSON and, at 60,000 bytes, below
    // the size limit, so the parsing itself must turn them down without running out of stack.
    QList<QByteArray> bodies { "", "null", "[]", "[1,2]", "\"text\"", "42", "{", "{\"info\":", "{}",
        "{\"info\":{}}", "{\"info\":null,\"pairId\":\"x\"}", "{\"info\":[],\"pairId\":1}", "{\"alias\":5}",
        "\xef\xbb\xbf{}", "{\"info\":" + registerJson(clientIdentity()) + ",\"pairId\":null}",
        R"({"alias":"a","fingerprint":"b","version":"L1","deviceType":7})",
        QByteArray(30000, '[') + QByteArray(30000, ']'), QByteArray(60000, '{') };
    // Every prefix of a valid body, and the valid body with single bytes damaged.
    for (qsizetype cut = 1; cut < valid.size(); cut += 7) {
        bodies.append(valid.first(cut));
    }
    // Every eleventh byte in turn becomes a quote, or a closing brace where it was a quote. The
    // copy is made afresh each time, so each body has a single damaged byte.
    for (qsizetype at = 0; at < valid.size(); at += 11) {
        QByteArray damaged = valid;
        damaged[at] = damaged[at] == '"' ? '}' : '"';
        bodies.append(damaged);
    }
    int index = 0;
    for (const QByteArray& body : bodies) {
        for (const QString& route :
            { QStringLiteral("/zelcor/remote/hello"), QStringLiteral("/zelcor/remote/pair") }) {
            SCOPED_TRACE((route + QStringLiteral(" #") + QString::number(index)).toStdString());
            fixture.now += std::chrono::seconds(10); // keeps the pair limiter out of the way
            const PeerAnswer answer = peerRequest("POST", port, route, body);
            // A body that still parses may be stopped by a later check, with 405 for the version
            // or 401 for the certificate.
            EXPECT_TRUE(answer.status == 400 || answer.status == 401 || answer.status == 405)
                << answer.status;
            if (answer.status == 400) {
                EXPECT_EQ(answer.message(), QStringLiteral("Request body malformed"));
            }
        }
        ++index;
    }
    EXPECT_FALSE(pairIsPending(fixture));
    EXPECT_EQ(peerRequest("GET", port, QStringLiteral("/zelcor/remote/info")).status, 200);
}

TEST(HostPairRoute, ApprovalStoresTheDeviceAndAnswersItsId)
{
    const QString preferences = testRoot() + QStringLiteral("/pair-approval.json");
    QString answeredId;
    {
        // The first fixture lives in its own block: it has to be gone before a second one opens
        // the same preferences file, which is what a restart amounts to.
        ServerFixture fixture(preferences);
        runVoidTask(fixture.container()
                        .read(favoriteDevicesProvider)
                        .dispatch(SaveFavoriteDeviceAction { pairedPeer() }));
        std::optional<FavoriteDevice> shown;
        fixture.hooks().canShowPairRequestPage = [] { return true; };
        // Closing the page does not answer the request. It stays pending after the hook returns,
        // which is why the test can still approve it further down.
        fixture.hooks().showPairRequestPage = [&](FavoriteDevice candidate) -> QCoro::Task<void> {
            shown = candidate;
            co_return; // the page closes; the user answers within the time limit
        };
        const quint16 port = fixture.start();

        TestPeerCall pair("POST", port, QStringLiteral("/zelcor/remote/pair"),
            pairJson(clientIdentity(), QStringLiteral("their-id"), QStringLiteral("Re-paired Phone")));
        ASSERT_TRUE(spinUntil([&] { return pairIsPending(fixture); }));
        EXPECT_EQ(fixture.server().state()->pairFingerprint, peerFingerprint());
        ASSERT_TRUE(shown.has_value());
        // Re-pairing: a new random id, the peer's id, the old name choice and rights.
        EXPECT_NE(shown->id, QStringLiteral("host-side-id"));
        // A UUID has 36 characters, 32 without its dashes. Its version digit opens the third
        // group, after 8 + 4 digits, hence index 12 below.
        EXPECT_EQ(shown->id.size(), 32);
        EXPECT_EQ(shown->id.at(12), QLatin1Char('4')); // a random (version 4) UUID
        EXPECT_EQ(shown->pairId, QStringLiteral("their-id"));
        EXPECT_EQ(shown->alias, QStringLiteral("Re-paired Phone"));
        EXPECT_EQ(shown->ip, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(shown->port, 5000);
        EXPECT_EQ(shown->editedAlias, QStringLiteral("My Phone"));
        EXPECT_TRUE(shown->allowRead);
        EXPECT_FALSE(shown->allowWrite);

        // While one waits, another device's pair request is refused.
        const PeerAnswer other = peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"),
            pairJson(otherClientIdentity()), &otherClientIdentity());
        // The second identity matters: the same device asking again would take the request over
        // instead of being refused with 409.
        EXPECT_EQ(other.status, 409);
        EXPECT_EQ(other.message(), QStringLiteral("Blocked by another session"));

        // The device is renamed while its request still waits. The entry is saved under the
        // candidate's new id, and approving must not write the candidate's older name, My Phone,
        // over it; the check after the restart expects Edited.
        const FavoriteDevice edited = shown->with(&FavoriteDevice::editedAlias, QStringLiteral("Edited"));
        runVoidTask(
            fixture.container().read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { edited }));
        answerPairRequest(fixture.container(), true);
        answerPairRequest(fixture.container(), false); // a second answer changes nothing
        const PeerAnswer answer = pair.finish();
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        const PairDto dto = fromJsonText<PairDto>(answer.body);
        EXPECT_EQ(dto.pairId, shown->id);
        EXPECT_EQ(dto.info.fingerprint, serverIdentity().fingerprint);
        answeredId = dto.pairId;
        EXPECT_FALSE(pairIsPending(fixture));
        EXPECT_TRUE(
            logContains(fixture, QStringLiteral("[TCP] Received /PAIR from Re-paired Phone, 127.0.0.1")));
        EXPECT_TRUE(
            logContains(fixture, QStringLiteral("[TCP] Approved pairing with Re-paired Phone, 127.0.0.1")));
    }
    // The paired device survives a restart of the application.
    ServerFixture restarted(preferences);
    const QList<FavoriteDevice> devices = restarted.container().read(favoriteDevicesProvider).state();
    // One entry, not two: the new pairing has replaced the one stored as host-side-id.
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].id, answeredId);
    EXPECT_EQ(devices[0].editedAlias, QStringLiteral("Edited"));
}

TEST(HostPairRoute, DeclineAndTimeLimitAnswer403)
{
    ServerFixture fixture;
    fixture.pairAnswerTimeout = std::chrono::milliseconds(300);
    const quint16 port = fixture.start();

    TestPeerCall declined("POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()));
    ASSERT_TRUE(spinUntil([&] { return pairIsPending(fixture); }));
    answerPairRequest(fixture.container(), false);
    const PeerAnswer no = declined.finish();
    EXPECT_EQ(no.status, 403);
    EXPECT_EQ(no.message(), QStringLiteral("Pairing request declined"));
    EXPECT_TRUE(logContains(fixture, QStringLiteral("[TCP] Declined pairing with Phone, 127.0.0.1")));

    // No page could be shown and nobody answers: declined once the limit has passed.
    const auto started = std::chrono::steady_clock::now();
    const PeerAnswer late
        = peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()));
    EXPECT_EQ(late.status, 403);
    // The elapsed time is taken from the real clock because the limit runs on it; fixture.now is
    // not moved. A quicker 403 would mean the request was refused without giving anybody time to
    // answer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_FALSE(pairIsPending(fixture));
    EXPECT_TRUE(fixture.container().read(favoriteDevicesProvider).state().isEmpty());
    answerPairRequest(fixture.container(), true); // too late: nothing waits
    // The fixture shortens the limit for its tests; this holds the default at five minutes.
    EXPECT_EQ(PairingApiOptions {}.pairAnswerTimeout, std::chrono::seconds(300));
}

TEST(HostPairRoute, RefusesBeforeAskingTheUser)
{
    ServerFixture fixture;
    // Seven pair requests follow with the clock standing still, which stays under the ten the
    // limiter allows, so none of them ends in a 429.
    const quint16 port = fixture.start();

    const PeerAnswer forged = peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"),
        pairJson(clientIdentity()), &otherClientIdentity());
    EXPECT_EQ(forged.status, 401);
    const PeerAnswer anonymous = peerRequest(
        "POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()), nullptr);
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_TRUE(logContains(
        fixture, QStringLiteral("[TCP] Rejected /PAIR from 127.0.0.1: certificate does not match")));

    QByteArray oldVersion = pairJson(clientIdentity());
    oldVersion.replace("\"L10\"", "\"M10\"");
    EXPECT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), oldVersion).status, 405);
    EXPECT_EQ(
        peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), QByteArray(70000, 'x')).status, 413);

    // With block_unpaired on, only a device listed with a pairId reaches the page.
    runVoidTask(fixture.container().read(settingsProvider).setBlockUnpaired(true));
    EXPECT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()))
                  .message(),
        QStringLiteral("Not available"));
    // Being listed is not enough: without a pairId the device still gets 404. The save after it
    // uses the same id with a pairId, and the request then becomes pending.
    runVoidTask(
        fixture.container()
            .read(favoriteDevicesProvider)
            .dispatch(SaveFavoriteDeviceAction { pairedPeer().with(&FavoriteDevice::pairId, std::nullopt) }));
    EXPECT_EQ(
        peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity())).status,
        404);
    runVoidTask(fixture.container()
                    .read(favoriteDevicesProvider)
                    .dispatch(SaveFavoriteDeviceAction { pairedPeer() }));
    TestPeerCall listed("POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()));
    ASSERT_TRUE(spinUntil([&] { return pairIsPending(fixture); }));
    answerPairRequest(fixture.container(), false);
    EXPECT_EQ(listed.finish().status, 403);
    EXPECT_FALSE(pairIsPending(fixture));
}

TEST(HostPairRoute, ARequesterThatGoesEndsItsRequestAndFreesPairingForTheNext)
{
    ServerFixture fixture;
    bool pageShowable = true;
    QList<FavoriteDevice> shown;
    bool pageOpen = false;
    fixture.hooks().canShowPairRequestPage = [&] { return pageShowable; };
    fixture.hooks().showPairRequestPage = [&](FavoriteDevice candidate) -> QCoro::Task<void> {
        shown.append(candidate);
        pageOpen = true;
        // Open until the user answers or the page is closed for a requester that went.
        const CancelTokenPtr gone = fixture.hooks().requesterGone;
        // The page has nothing left to wait for when the server has no state, when no request is
        // pending, or when the pending one already has its answer.
        const auto answered = [&] {
            const OptionalServerState& state = fixture.server().state();
            return !state || !state->pairResponseHandler || state->pairResponseHandler->isAnswered();
        };
        // Looks every 5 ms at most 12,000 times, so a page that nobody closes still ends after
        // about a minute.
        for (int i = 0; i < 12000 && !isCanceled(gone) && !answered(); ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        pageOpen = false;
    };
    const quint16 port = fixture.start();
    const QByteArray body
        = pairJson(clientIdentity(), QStringLiteral("stranger-id"), QStringLiteral("Stranger"));
    const QByteArray request = "POST /zelcor/remote/pair HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;

    const struct {
        const char* name;
        bool page; // whether the host could show its page
        bool abort; // the connection reset instead of closed
    } cases[] = {
        { "closed while the page is open", true, false },
        { "reset while the page is open", true, true },
        { "closed while no page could be shown", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pageShowable = c.page;
        shown.clear();
        fixture.now += std::chrono::seconds(10); // keeps the pair limiter out of the way
        RawTlsClient stranger(port, &clientIdentity());
        ASSERT_TRUE(stranger.connect());
        stranger.send(request);
        // The connection may be cut only once the request waits. With a page the hook must have
        // run once; without one it must not have run at all, and being pending is the only sign.
        ASSERT_TRUE(spinUntil([&] { return pairIsPending(fixture) && shown.size() == (c.page ? 1 : 0); }));
        if (c.abort) {
            stranger.socket().abort();
        } else {
            stranger.socket().disconnectFromHost();
        }
        // Far sooner than the request's own answer limit of 300 s: its page closes and the
        // slot is free.
        EXPECT_TRUE(
            spinUntil([&] { return !pairIsPending(fixture) && !pageOpen; }, std::chrono::seconds(30)));
        EXPECT_TRUE(fixture.container().read(favoriteDevicesProvider).state().isEmpty());

        // The next device is asked about, not told that another session blocks it.
        pageShowable = true;
        fixture.now += std::chrono::seconds(10);
        // Another identity is used because the same device would take over a request still
        // pending, which would hide a slot that was not freed.
        TestPeerCall next("POST", port, QStringLiteral("/zelcor/remote/pair"),
            pairJson(otherClientIdentity(), QStringLiteral("next-id"), QStringLiteral("Next")),
            &otherClientIdentity());
        ASSERT_TRUE(spinUntil([&] { return pairIsPending(fixture) && pageOpen; }));
        EXPECT_EQ(shown.last().fingerprint, otherClientIdentity().fingerprint);
        answerPairRequest(fixture.container(), false);
        const PeerAnswer answer = next.finish();
        EXPECT_EQ(answer.status, 403);
        EXPECT_EQ(answer.message(), QStringLiteral("Pairing request declined"));
        EXPECT_FALSE(pairIsPending(fixture));
        // The page sees the answer at its next look and closes, before the server goes.
        EXPECT_TRUE(spinUntil([&] { return !pageOpen; }));
    }
}

TEST(HostPairRoute, TheSameDeviceAskingAgainTakesTheRequestOverAndItsConnectionCountsFromThen)
{
    ServerFixture fixture;
    int pagesShown = 0;
    bool pageOpen = false;
    fixture.hooks().canShowPairRequestPage = [] { return true; };
    fixture.hooks().showPairRequestPage = [&](FavoriteDevice) -> QCoro::Task<void> {
        ++pagesShown;
        pageOpen = true;
        const CancelTokenPtr gone = fixture.hooks().requesterGone;
        // Nobody answers in this test, so the page does not look for an answer. Apart from the
        // bound of about a minute, it closes only when the token is canceled.
        for (int i = 0; i < 12000 && !isCanceled(gone); ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        pageOpen = false;
    };
    const quint16 port = fixture.start();
    const auto pairRequest = [](const QString& pairId) {
        const QByteArray body = pairJson(clientIdentity(), pairId);
        return "POST /zelcor/remote/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // The request is locked only for the look, so asking for its id does not keep it alive; once
    // it is gone the id comes back empty.
    const auto shownPairId = [&] {
        const std::shared_ptr<PendingPairRequest> shown = fixture.hooks().shownRequest.lock();
        return shown ? shown->candidate().pairId.value_or(QString()) : QString();
    };

    RawTlsClient first(port);
    ASSERT_TRUE(first.connect());
    first.send(pairRequest(QStringLiteral("first-id")));
    ASSERT_TRUE(spinUntil([&] { return pageOpen && shownPairId() == QStringLiteral("first-id"); }));
    RawTlsClient second(port);
    ASSERT_TRUE(second.connect());
    second.send(pairRequest(QStringLiteral("second-id")));
    const std::optional<RawResponse> letGo = first.readResponse();
    ASSERT_TRUE(letGo);
    EXPECT_EQ(letGo->status, 429);
    EXPECT_EQ(letGo->header("connection"), QByteArray("close"));
    EXPECT_TRUE(first.waitClosed());
    // The page stays and shows the newer request; the first connection's close ends nothing.
    EXPECT_FALSE(spinUntil([&] { return !pageOpen; }, std::chrono::milliseconds(200)));
    // The check above gives a wrongly closed page 200 ms to show itself. A count of one page means
    // the newer request was put into the open page and not into a second one.
    EXPECT_EQ(shownPairId(), QStringLiteral("second-id"));
    EXPECT_TRUE(pageOpen);
    EXPECT_TRUE(pairIsPending(fixture));
    EXPECT_EQ(pagesShown, 1);

    // The connection that asked last going ends the request: its page closes, the slot is free.
    second.socket().disconnectFromHost();
    EXPECT_TRUE(spinUntil([&] { return !pairIsPending(fixture) && !pageOpen; }, std::chrono::seconds(30)));
    EXPECT_TRUE(fixture.container().read(favoriteDevicesProvider).state().isEmpty());
}

TEST(HostPairRoute, PairLimiterAllowsTenAMinute)
{
    ServerFixture fixture;
    const quint16 port = fixture.start();
    QByteArray oldVersion = pairJson(clientIdentity());
    oldVersion.replace("\"L10\"", "\"M10\""); // refused quickly, after the limiter
    for (int i = 0; i < 10; ++i) {
        // 405 means the limiter let the request through, 429 that it did not. The clock does not
        // move, so the eleventh request is the first to be refused.
        ASSERT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), oldVersion).status, 405)
            << i;
    }
    const PeerAnswer limited = peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), oldVersion);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.message(), QStringLiteral("Too many requests"));
    // Ten a minute is one every six seconds, so this brings back one token.
    fixture.now += std::chrono::seconds(6);
    EXPECT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), oldVersion).status, 405);
}

TEST(HostPairCandidate, TakesTheProvenFingerprintNotTheClaimedOne)
{
    ServerFixture fixture(testRoot() + QStringLiteral("/pair-candidate.json"));
    runVoidTask(fixture.container()
                    .read(favoriteDevicesProvider)
                    .dispatch(SaveFavoriteDeviceAction { pairedPeer() }));
    // A stranger's body names the paired phone's fingerprint; its certificate is its own.
    PairDto request;
    request.info.alias = QStringLiteral("Stranger");
    request.info.fingerprint = peerFingerprint();
    request.pairId = QStringLiteral("their-id");
    const QString proven = otherClientIdentity().fingerprint;

    // The proven fingerprint is passed in upper case and must come out in lower case. The one in
    // the request body is the paired phone's: were it used for the lookup, the stranger would get
    // the name My Phone and no write access, the settings of that entry.
    const FavoriteDevice candidate = buildPairCandidate(
        fixture.container(), request, proven.toUpper(), QStringLiteral("10.0.0.7"), 41288);
    EXPECT_EQ(candidate.fingerprint, proven.toLower());
    EXPECT_EQ(candidate.alias, QStringLiteral("Stranger"));
    EXPECT_EQ(candidate.editedAlias, std::nullopt);
    EXPECT_TRUE(candidate.allowWrite);

    // The paired phone itself keeps what this device stored about it.
    const FavoriteDevice again = buildPairCandidate(
        fixture.container(), request, peerFingerprint(), QStringLiteral("10.0.0.9"), 41288);
    // The body is unchanged, but the proven fingerprint is now that of the stored entry, so its
    // name and rights carry over.
    EXPECT_EQ(again.editedAlias, QStringLiteral("My Phone"));
    EXPECT_FALSE(again.allowWrite);
}
