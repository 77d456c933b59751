/*
 * Runs a PeerHttpClient against servers inside this process and checks which PeerFailure, status
 * and body each situation ends in. Most tests build a request with get(), pass it to run(), which
 * turns the event loop until the call is over, and then compare the Outcome with what the server
 * counted. The fixture's pin store is shared with its client, so a test can set an expectation
 * there or read back the certificate a server showed. Client and servers live on one thread, so
 * nothing moves unless the event loop is spun.
 */
#include "support/dead_system_proxy.h"
#include "support/test_env.h"
#include "transfers/clients/certificate_pinning.h"
#include "transfers/clients/fake_peer_server.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_urls.h"
#include "transfers/clients/test_identities.h"

#include <gtest/gtest.h>
#include <QTcpServer>

namespace wendaro {
namespace {

using testing::FakePeerServer;
using testing::testIdentity;

struct Outcome {
    PeerFailure failure = PeerFailure::none;
    int status = -1;
    QByteArray body;
};

// Gives one result for both ways a call can fail: start() may throw at once, before there is a
// call, or the call may end later with a failure. A negative cancelAfterMs means the call is never
// canceled.
Outcome run(PeerHttpClient& client, const PeerRequest& request, int cancelAfterMs = -1)
{
    Outcome outcome;
    bool done = false;
    // Declared after done, so the call is destroyed first and its finished handler never refers to
    // a dead flag.
    std::unique_ptr<PeerCall> call;
    try {
        call = client.start(request);
    } catch (const PeerHttpError& error) {
        return { error.failure(), error.statusCode(), {} };
    }
    // The call is the timer's context object: if it ends and is destroyed earlier, the timer no
    // longer fires into the dangling reference.
    if (cancelAfterMs >= 0)
        QTimer::singleShot(cancelAfterMs, call.get(), [&] { call->cancel(); });
    QObject::connect(call.get(), &PeerCall::finished, [&] { done = true; });
    // isFinished() covers a call that was over before the handler above was connected, whose
    // signal would have been missed.
    EXPECT_TRUE(wendaro::testing::spinUntil([&] { return done || call->isFinished(); }));
    const PeerHttpError error = call->error();
    outcome.failure = call->failure();
    // A failed call takes status and body from its error, so a 404 keeps both; the reply is read
    // only after success.
    outcome.status = outcome.failure == PeerFailure::none ? call->statusCode() : error.statusCode();
    outcome.body = outcome.failure == PeerFailure::none ? call->reply()->readAll() : error.body();
    return outcome;
}

// Without a fingerprint the request itself expects nothing, and the client falls back to what the
// pin store expects for that address.
PeerRequest get(quint16 port, std::optional<Fingerprint> fingerprint, QueryParameters query = {})
{
    PeerRequest request;
    request.url = apiUrl(ApiRoute::fileList, QStringLiteral("127.0.0.1"), port, query);
    request.expectedFingerprint = std::move(fingerprint);
    return request;
}

// pins stands before client because members are built in order and the client is given the store;
// it also outlives the client that way. Identity 0 is the client's own, 1 and 2 belong to servers.
// The first number is the connect limit and the last the receive limit, both in milliseconds.
struct PeerHttpClientTest : ::testing::Test {
    CertificatePinStore pins;
    std::unique_ptr<PeerHttpClient> client = createApiClient(2000, testIdentity(0), pins, 1000);
    const Fingerprint fingerprintB = testIdentity(1).fingerprint();
    const Fingerprint fingerprintC = testIdentity(2).fingerprint();
};

// The pin is parsed from upper-case text, so letter case must not matter when it is compared with
// the certificate. In the query, '+' must arrive as %2B, the space as %20, '&' as %26 and '=' as
// %3D; the blank that ends the expected text proves that nothing follows the value.
TEST_F(PeerHttpClientTest, PinnedPeerAnswersAndQueryArrivesVerbatim)
{
    FakePeerServer server(testIdentity(1));
    server.answer.body = R"({"ok":true})";
    const Outcome outcome = run(*client,
        get(server.port(), Fingerprint::parse(fingerprintB.toString().toUpper()),
            { { "path", "a+b c&d=e.txt" } }));
    EXPECT_EQ(outcome.failure, PeerFailure::none);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body, R"({"ok":true})");
    ASSERT_EQ(server.requestLines.size(), 1);
    EXPECT_TRUE(server.requestLines[0].contains("?path=a%2Bb%20c%26d%3De.txt "))
        << server.requestLines[0].data();
    EXPECT_EQ(pins.observedFingerprint("127.0.0.1", server.port()), fingerprintB);
}

// Peers are on the local network: a proxy the desktop names is never asked to reach one.
// (The address is one no route leads to here, so the call fails at once either way.)
TEST_F(PeerHttpClientTest, TheSystemsProxyIsNeverAskedToReachAPeer)
{
    const testing::DeadSystemProxy proxy;
    PeerRequest request;
    request.url = apiUrl(ApiRoute::fileList, QStringLiteral("192.0.2.1"), 53317, {});
    request.expectedFingerprint = fingerprintB;
    const Outcome outcome = run(*client, request);
    // Which failure it is depends on the machine's network, so only the count of proxy queries is
    // exact.
    EXPECT_NE(outcome.failure, PeerFailure::none);
    EXPECT_EQ(proxy.queries(), 0);
}

TEST_F(PeerHttpClientTest, OtherCertificateOnPinnedAddressGetsNoRequestBytes)
{
    FakePeerServer impostor(testIdentity(2));
    PeerRequest request = get(impostor.port(), fingerprintB);
    // A body makes the check strict: neither the head nor the content may reach a server with the
    // wrong certificate.
    request.method = "POST";
    request.body = R"({"secret":1})";
    EXPECT_EQ(run(*client, request).failure, PeerFailure::pinRejected);
    EXPECT_EQ(impostor.bytesReceived, 0);
    // The rejected certificate is still recorded as the one seen at this address.
    EXPECT_EQ(pins.observedFingerprint("127.0.0.1", impostor.port()), fingerprintC);
}

TEST_F(PeerHttpClientTest, StoreExpectationAppliesWhenRequestHasNone)
{
    FakePeerServer server(testIdentity(2));
    // The store keeps expectations by host and port, so this one applies to this server alone. The
    // server shows identity 2 while identity 1 is expected.
    pins.expectFingerprint(fingerprintB, "127.0.0.1", server.port());
    EXPECT_EQ(run(*client, get(server.port(), std::nullopt)).failure, PeerFailure::pinRejected);
    EXPECT_EQ(server.bytesReceived, 0);
}

// A connection opened while nothing was expected stays in the pool; a later request that
// expects another certificate must not ride on it.
TEST_F(PeerHttpClientTest, ReusedConnectionWithOtherCertificateIsRefused)
{
    FakePeerServer server(testIdentity(2));
    ASSERT_EQ(run(*client, get(server.port(), std::nullopt)).status, 200);
    ASSERT_EQ(run(*client, get(server.port(), std::nullopt)).status, 200);
    EXPECT_EQ(server.connections, 1); // keep-alive really reuses
    // Taken after both plain requests, so any growth could only come from the upload.
    const qint64 before = server.bytesReceived;
    PeerRequest upload = get(server.port(), fingerprintB);
    upload.method = "POST";
    upload.body = QByteArray(4096, 'x');
    EXPECT_EQ(run(*client, upload).failure, PeerFailure::pinRejected);
    EXPECT_EQ(server.bytesReceived, before);
    EXPECT_EQ(server.requestLines.size(), 2);
}

TEST_F(PeerHttpClientTest, RequiredPinWithoutExpectationIsRefusedUnsent)
{
    FakePeerServer server(testIdentity(1));
    PeerRequest request = get(server.port(), std::nullopt);
    request.requirePin = true;
    EXPECT_EQ(run(*client, request).failure, PeerFailure::pinMissing);
    // The condition is never true, so this always waits the full 100 ms and gives a wrongly opened
    // connection time to show up at the server.
    wendaro::testing::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.connections, 0);
}

TEST_F(PeerHttpClientTest, NonSuccessStatusesKeepCodeAndBody)
{
    FakePeerServer server(testIdentity(1));
    struct Case {
        int status;
        QByteArray extraHeaders;
    };
    // The 302 case proves that redirects are not followed: its Location leads to another port, and
    // following it could not end with status 302 and this body.
    for (const Case& c : { Case { 404, {} }, Case { 401, {} }, Case { 500, {} },
             Case { 302, "Location: https://127.0.0.1:1/elsewhere\r\n" } }) {
        server.answer = { c.status, R"({"code":"x"})", c.extraHeaders, false };
        const Outcome outcome = run(*client, get(server.port(), fingerprintB));
        EXPECT_EQ(outcome.failure, PeerFailure::status) << c.status;
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body, R"({"code":"x"})") << c.status;
    }
}

TEST_F(PeerHttpClientTest, TimeoutsConnectionErrorsAndCancelAreDistinct)
{
    FakePeerServer hanging(testIdentity(1));
    hanging.answer.hang = true;
    EXPECT_EQ(run(*client, get(hanging.port(), fingerprintB)).failure, PeerFailure::receiveTimeout);
    // Canceling after 100 ms comes well before the 1000 ms receive limit, so the two outcomes
    // cannot be confused.
    EXPECT_EQ(run(*client, get(hanging.port(), fingerprintB), 100).failure, PeerFailure::canceled);

    QTcpServer silent; // accepts TCP but never completes a TLS handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A client of its own with a 300 ms connect limit keeps the wait short. The handshake counts
    // as connecting, so the result is connectTimeout although TCP is already up.
    auto shortConnect = createApiClient(300, testIdentity(0), pins, 1000);
    EXPECT_EQ(
        run(*shortConnect, get(silent.serverPort(), fingerprintB)).failure, PeerFailure::connectTimeout);

    // Read before close(), after which the server no longer reports a port.
    const quint16 closedPort = silent.serverPort();
    silent.close();
    EXPECT_EQ(run(*client, get(closedPort, fingerprintB)).failure, PeerFailure::connection);
}

} // namespace
} // namespace wendaro

namespace wendaro {
namespace {

TEST_F(PeerHttpClientTest, SendAnswersBodyOrThrowsWithStatus)
{
    FakePeerServer server(testIdentity(1));
    server.answer.body = "[1]";
    // Runs a task to its end from plain test code: it spins the event loop until the task is done,
    // then returns the body or throws the task's exception again in the test.
    auto await = [&](QCoro::Task<QByteArray> task) {
        std::optional<QByteArray> body;
        std::exception_ptr error;
        bool done = false;
        // The inner coroutine captures nothing and gets everything as parameters, because its
        // closure object is gone at the end of the statement while the coroutine may still be
        // suspended.
        [](QCoro::Task<QByteArray> t, std::optional<QByteArray>& b, std::exception_ptr& e,
            bool& d) -> QCoro::Task<> {
            try {
                b = co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
            }
            // Set after the try block, so success and failure both end the wait.
            d = true;
        }(std::move(task), body, error, done);
        EXPECT_TRUE(wendaro::testing::spinUntil([&] { return done; }));
        if (error)
            std::rethrow_exception(error);
        return body.value_or("<none>");
    };
    EXPECT_EQ(await(client->send(get(server.port(), fingerprintB))), "[1]");
    server.answer = { 403, R"({"code":"read-not-allowed"})", {}, false };
    try {
        await(client->send(get(server.port(), fingerprintB)));
        // Reached only if send() returned normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "no error";
    } catch (const PeerHttpError& error) {
        EXPECT_EQ(error.failure(), PeerFailure::status);
        EXPECT_EQ(error.statusCode(), 403);
        EXPECT_EQ(error.body(), R"({"code":"read-not-allowed"})");
    }
}

// A slow answer on a kept-alive connection is a receive wait, not a connect time-out.
TEST_F(PeerHttpClientTest, SlowAnswerOnReusedConnectionIsNoConnectTimeout)
{
    FakePeerServer server(testIdentity(1));
    // The connect limit is 200 ms and the receive limit 5000 ms. The first request leaves an open
    // connection behind; the second is canceled at 1500 ms, long past the first limit and well
    // before the second.
    auto slowClient = createApiClient(200, testIdentity(0), pins, 5000);
    ASSERT_EQ(run(*slowClient, get(server.port(), fingerprintB)).status, 200);
    server.answer.hang = true;
    QTimer::singleShot(600, [&] { server.answer.hang = false; });
    const Outcome outcome = run(*slowClient, get(server.port(), fingerprintB), 1500);
    EXPECT_EQ(outcome.failure, PeerFailure::canceled); // still waiting, never a connect time-out
    EXPECT_EQ(server.connections, 1);
}

} // namespace
} // namespace wendaro
