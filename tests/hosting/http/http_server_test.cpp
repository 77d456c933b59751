/*
 * Drives a server over loopback TLS with hand-written requests and checks both the bytes that come
 * back and what the route handlers recorded in m_state. Server and clients share the test's event
 * loop, so a wait has to keep that loop turning instead of sleeping. A handler may finish after
 * the client has its answer, which is why the recorded state is mostly awaited with spinUntil()
 * and not read at once. Many tests go on using one connection after an answer, since a wrong
 * length or a stray byte would then spoil the answer that follows.
 */
#include "core/json/json_value.h"
#include "hosting/http/http_server_limits.h"
#include "http_server_fixture.h"
#include "support/time_scale.h"

#include <memory>
#include <numeric>
#include <QCoreApplication>
#include <qcoro/qcoronetworkreply.h>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <vector>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// Gives "<absent>" when the body is not JSON or lacks the key, so that a bad answer shows up as a
// failed comparison. This also keeps a missing member apart from one with empty text.
QString jsonMember(const QByteArray& body, const char* key)
{
    const std::optional<JsonValue> value = JsonValue::parse(body);
    if (!value || !value->member(QString::fromLatin1(key))) {
        return QStringLiteral("<absent>");
    }
    return value->member(QString::fromLatin1(key))->textForm();
}

// The condition is never true, so the full time passes while the event loop, and the server on it,
// keeps running.
void spinFor(std::chrono::milliseconds time)
{
    spinUntil([] { return false; }, time);
}

} // namespace

using HttpServerTest = HttpServerFixture;

TEST_F(HttpServerTest, AnswersEveryRouteOverOneKeepAliveConnection)
{
    startServer();
    auto client = connectedClient();
    struct Case {
        QByteArray request;
        bool head;
        int status;
        // Left empty where the body is not compared.
        QByteArray body;
    };
    // The order is free, but the rows share one connection: an error answer that closed it would
    // fail the rows after it.
    const Case cases[] = {
        { get("/echo?name=a+b%21"), false, 200, {} },
        { get("/echo/"), false, 404, "Route not found" },
        { get("/nowhere"), false, 404, "Route not found" },
        { post("/fail", "x"), false, 404, "Route not found" }, // GET only: no 405
        { get("/fail"), false, 500, "Internal Server Error" },
        { get("/upload", "HEAD"), true, 404, {} }, // POST only: no HEAD route
        { get("/echo", "HEAD"), true, 200, {} },
    };
    for (const Case& c : cases) {
        client->send(c.request);
        const std::optional<RawResponse> response = client->readResponse(c.head);
        ASSERT_TRUE(response) << c.request.constData();
        EXPECT_EQ(response->status, c.status) << c.request.constData();
        if (!c.body.isEmpty()) {
            EXPECT_EQ(response->body, c.body) << c.request.constData();
        }
        // HEAD must announce a length even for the 404, although no body follows.
        if (c.head) {
            EXPECT_TRUE(response->header("content-length").has_value()) << c.request.constData();
        }
        // HTTP/1.1 keeps a connection open unless told otherwise, so an answer that says nothing,
        // the 404 and 500 included, leaves it usable.
        EXPECT_FALSE(response->header("connection").has_value()) << c.request.constData();
    }
    // Bytes left over from an earlier answer would be read as the start of this one.
    client->send(get("/echo?name=last"));
    const std::optional<RawResponse> last = client->readResponse();
    ASSERT_TRUE(last);
    EXPECT_EQ(jsonMember(last->body, "name"), QStringLiteral("last"));
    EXPECT_EQ(m_server->openConnections(), 1) << "every request used the same connection";
    EXPECT_TRUE(client->unread().isEmpty()) << "HEAD answers carried no body";
}

TEST_F(HttpServerTest, HeadAnswerAnnouncesTheGetBodyLengthWithoutSendingIt)
{
    startServer();
    auto client = connectedClient();
    // HEAD goes first on the shared connection, so a body sent by mistake would corrupt the GET
    // answer after it.
    client->send(get("/download?size=1234", "HEAD"));
    const std::optional<RawResponse> head = client->readResponse(true);
    client->send(get("/download?size=1234"));
    const std::optional<RawResponse> full = client->readResponse();
    ASSERT_TRUE(full && head);
    EXPECT_EQ(head->header("content-length"), QByteArray("1234"));
    EXPECT_EQ(head->header("content-type"), full->header("content-type"));
    EXPECT_EQ(full->body.size(), 1234);
    // Both transfers report an outcome, and the report may come after the client has read the
    // answer.
    EXPECT_TRUE(spinUntil([this] { return m_state->downloadOutcomes.size() == 2; }));
    EXPECT_EQ(m_state->downloadOutcomes, QList<bool>({ false, true })) << "the HEAD body was never sent";
}

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    startServer();
    auto client = connectedClient();
    // One write holds all three requests, so the server has the later ones at hand while it
    // handles the first. The 404 in the middle must not end the connection or upset the order.
    client->send(get("/echo?name=one") + get("/nowhere") + get("/echo?name=three"));
    const std::optional<RawResponse> first = client->readResponse();
    const std::optional<RawResponse> second = client->readResponse();
    const std::optional<RawResponse> third = client->readResponse();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(jsonMember(first->body, "name"), QStringLiteral("one"));
    EXPECT_EQ(second->status, 404);
    EXPECT_EQ(jsonMember(third->body, "name"), QStringLiteral("three"));
}

TEST_F(HttpServerTest, PipelinedRequestsLetOtherConnectionsInBetween)
{
    startServer();
    auto pipelining = connectedClient();
    auto other = connectedClient();
    QByteArray burst;
    // Each handled request adds its name to marks, so the list shows the order in which the server
    // served them.
    for (int i = 0; i < 100; ++i) {
        burst += get("/mark?name=burst");
    }
    pipelining->send(burst);
    // One pass of the event loop at a time, so that the other request goes out as soon as the
    // first of the burst has been handled.
    const QDeadlineTimer deadline(scaled(10s));
    while (m_state->marks.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
    }
    other->send(get("/mark?name=other"));
    ASSERT_TRUE(other->readResponse());
    // 100 from the burst and one from the other connection.
    ASSERT_TRUE(spinUntil([this] { return m_state->marks.size() == 101; }));
    // Positions run from 0 to 100. Position 100 would mean that all of the burst was handled
    // before the other request.
    EXPECT_LT(m_state->marks.indexOf(QStringLiteral("other")), 100)
        << "the other connection waited for the whole burst";
}

TEST_F(HttpServerTest, HandlerSeesTheClientCertificateFingerprintAndAddress)
{
    startServer();
    auto withCertificate = connectedClient(&clientIdentity());
    // Connecting without a certificate has to work as well: it is optional, and the handler sees
    // an empty fingerprint.
    auto withoutCertificate = connectedClient(nullptr);
    withCertificate->send(get("/echo"));
    withoutCertificate->send(get("/echo"));
    const std::optional<RawResponse> presented = withCertificate->readResponse();
    const std::optional<RawResponse> none = withoutCertificate->readResponse();
    ASSERT_TRUE(presented && none);
    EXPECT_EQ(jsonMember(presented->body, "fingerprint"), clientIdentity().fingerprint);
    // Empty text and not "<absent>": the member is there even when no certificate was presented.
    EXPECT_EQ(jsonMember(none->body, "fingerprint"), QString());
    EXPECT_EQ(jsonMember(presented->body, "remote"), QStringLiteral("127.0.0.1"));
}

TEST_F(HttpServerTest, EachConnectionSeesOnlyItsOwnClientCertificate)
{
    // The connections share the server's TLS context; what a client presents stays its own,
    // whether others with other certificates or none are open meanwhile or came before.
    startServer();
    // Two certificates and no certificate, each twice and interleaved, so every connection has a
    // neighbour of another kind.
    const TestTlsIdentity* const peers[] = { &clientIdentity(), nullptr, &otherClientIdentity(),
        &clientIdentity(), nullptr, &otherClientIdentity() };
    // A peer without a certificate must show as an empty fingerprint, never as that of another
    // connection.
    const auto expected = [](const TestTlsIdentity* peer) { return peer ? peer->fingerprint : QString(); };
    // The second round starts after the clients of the first are gone, which covers whatever
    // closed connections might leave behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Holds the clients, so that the earlier ones stay open while the later ones connect.
        std::vector<std::unique_ptr<RawTlsClient>> open;
        for (const TestTlsIdentity* peer : peers) {
            open.push_back(connectedClient(peer));
            open.back()->send(get("/echo"));
            const std::optional<RawResponse> answer = open.back()->readResponse();
            ASSERT_TRUE(answer);
            EXPECT_EQ(jsonMember(answer->body, "fingerprint"), expected(peer)) << open.size();
        }
        // Asked again once all are open, last first.
        for (std::size_t i = open.size(); i-- > 0;) {
            // The loop compares before it decrements: with six clients i runs from 5 down to 0,
            // and the unsigned index is not used after it wraps.
            open[i]->send(get("/echo"));
            const std::optional<RawResponse> answer = open[i]->readResponse();
            ASSERT_TRUE(answer);
            EXPECT_EQ(jsonMember(answer->body, "fingerprint"), expected(peers[i])) << i;
        }
    }
}

TEST_F(HttpServerTest, NetworkAccessManagerPresentsItsCertificateAndReusesTheConnection)
{
    startServer();
    QNetworkAccessManager manager;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Without this the manager would verify the server's certificate, while only the client's
    // matters here.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setPrivateKey(clientIdentity().privateKey);
    configuration.setLocalCertificate(clientIdentity().certificate);
    QStringList fingerprints;
    for (int i = 0; i < 3; ++i) {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/echo").arg(m_server->port())));
        // The same configuration each time, as the manager can reuse a connection only for
        // requests that match in it.
        request.setSslConfiguration(configuration);
        // The caller owns the reply. Declared inside the loop, it is destroyed before the next
        // request and before the manager.
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // The reply is a parameter and not a capture, because a coroutine frame keeps its
        // parameters, while captures live in the temporary closure.
        runTask([](QNetworkReply* reply) -> QCoro::Task<bool> {
            co_await reply;
            co_return true;
        }(reply.get()));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        fingerprints.append(jsonMember(reply->readAll(), "fingerprint"));
        // Checked in each round: a second connection would mean a new handshake and not a reuse.
        EXPECT_EQ(m_server->openConnections(), 1);
    }
    EXPECT_EQ(fingerprints, QStringList(3, clientIdentity().fingerprint));
}

TEST_F(HttpServerTest, UriLongerThan8192CharactersIsAnswered414)
{
    startServer();
    auto client = connectedClient();
    // "https://127.0.0.1" is 17 characters of the full URI.
    for (const auto& [length, status] : { std::pair { 8192, 200 }, std::pair { 8193, 414 } }) {
        // "/uri?x=" takes 7 characters more. For 8192 that leaves 8168 times 'a', and one 'a' more
        // makes the 8193 that is refused.
        client->send(get("/uri?x=" + QByteArray(length - 17 - 7, 'a')));
        const std::optional<RawResponse> response = client->readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status) << length;
    }
    // Goes over the same connection, so a 414 does not end it. The head is still below the limit
    // that would give a 431.
    client->send(get("/uri?x=" + QByteArray(9000, 'a')));
    const std::optional<RawResponse> refused = client->readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(jsonMember(refused->body, "message"), QStringLiteral("Request URI too long"));
}

TEST_F(HttpServerTest, HeadBeyondTheHeaderLimitIsAnswered431AndClosed)
{
    startServer();
    auto client = connectedClient();
    // The one field value has 40960 bytes; the rest of the head is well-formed, so its size is the
    // only reason to refuse it.
    client->send("GET /echo HTTP/1.1\r\nHost: a\r\nX-Big: " + QByteArray(40 * 1024, 'b') + "\r\n\r\n");
    const std::optional<RawResponse> response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 431);
    EXPECT_TRUE(client->waitClosed());
}

TEST_F(HttpServerTest, BodyOver65536BytesIsAnswered413)
{
    startServer();
    auto client = connectedClient();
    // Exactly at the limit, which is still allowed. The route answers with the number of bytes it
    // received.
    client->send(post("/json", QByteArray(65536, 'a')));
    const std::optional<RawResponse> accepted = client->readResponse();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);
    EXPECT_EQ(jsonMember(accepted->body, "message"), QStringLiteral("65536"));

    // One byte more than the limit, on the connection that has just served the accepted body.
    client->send(post("/json", QByteArray(65537, 'a')));
    const std::optional<RawResponse> refused = client->readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->header("connection"), QByteArray("close"));
    EXPECT_TRUE(client->waitClosed()) << "the unread rest of the body ends the connection";

    // A declared length over the limit is refused before any body byte is asked for.
    auto waiting = connectedClient();
    // The client never sends a body here, so an answer at all shows that the declared length was
    // enough to refuse it.
    waiting->send("POST /json HTTP/1.1\r\nHost: a\r\ncontent-length: 70000\r\nexpect: 100-continue\r\n\r\n");
    const std::optional<RawResponse> early = waiting->readResponse();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 413);
    EXPECT_EQ(jsonMember(early->body, "code"), QStringLiteral("request-too-large"));
}

TEST_F(HttpServerTest, RateLimitedRouteAnswers429UntilTheBucketRefills)
{
    startServer();
    auto client = connectedClient();
    QList<int> statuses;
    // The bucket holds three requests and the test's clock stands still, so the fourth finds it
    // empty however long the loop takes.
    for (int i = 0; i < 4; ++i) {
        client->send(get("/limited"));
        const std::optional<RawResponse> response = client->readResponse();
        ASSERT_TRUE(response);
        statuses.append(response->status);
        if (response->status == 429) {
            EXPECT_EQ(response->body,
                QByteArray(R"({"code":"rate-limit","message":"Too many requests","details":{}})"));
        }
    }
    EXPECT_EQ(statuses, QList<int>({ 200, 200, 200, 429 }));
    // The limiter reads this clock, which makes the refill exact without any waiting.
    m_state->now += 20s; // one token at 3 a minute
    // Only one token came back, so the first request takes it and the second is refused. Both use
    // the connection that got the earlier 429.
    client->send(get("/limited") + get("/limited"));
    const std::optional<RawResponse> refilled = client->readResponse();
    const std::optional<RawResponse> again = client->readResponse();
    ASSERT_TRUE(refilled && again);
    EXPECT_EQ(refilled->status, 200);
    EXPECT_EQ(again->status, 429);
}

TEST_F(HttpServerTest, ForcedCloseDropsOpenConnectionsAndStopsListening)
{
    startServer();
    // Read while the server is listening, for the attempt to connect after the close.
    const quint16 port = m_server->port();
    // One connection waits between two requests, the other has a handler at work. The close has to
    // end both without waiting for the handler.
    auto idle = connectedClient();
    idle->send(get("/echo"));
    ASSERT_TRUE(idle->readResponse());
    auto busy = connectedClient();
    busy->send(get("/slow"));
    // The handler must be running before the close, or the test would only cover a request not yet
    // started.
    ASSERT_TRUE(spinUntil([this] { return m_state->slowStarted; }));

    runVoidTask(m_server->close());
    EXPECT_TRUE(idle->waitClosed());
    EXPECT_TRUE(busy->waitClosed());
    EXPECT_FALSE(m_server->isListening());
    // Expected to fail within the 2 seconds, as nothing listens on the port any more.
    RawTlsClient late(port);
    EXPECT_FALSE(late.connect(2s));

    // The handler that was running ends normally; its answer goes nowhere.
    m_state->releaseSlow = true;
    // The close does not cancel the handler: it goes on once released and must reach its end
    // without its connection.
    EXPECT_TRUE(spinUntil([this] { return m_state->slowFinished; }));
    EXPECT_TRUE(busy->unread().isEmpty());
}

// A server that goes while its peers wait, as when the program quits and the event loop
// does not run again, ends those connections there and then: left to the event loop, each
// kept itself and its coroutine frames for ever.
TEST_F(HttpServerTest, GoingEndsTheConnectionsWaitingOnTheirPeersAtOnce)
{
    // The three clients stop at three different waits of the server: for a next request, for the
    // rest of a head and for the rest of a body.
    startServer();
    auto idle = connectedClient();
    idle->send(get("/echo"));
    ASSERT_TRUE(idle->readResponse());
    auto partHead = connectedClient();
    // Ends in the middle of a field line, so the head cannot be complete.
    ASSERT_TRUE(partHead->sendAll("GET /echo HTTP/1.1\r\nHost: 12"));
    auto partBody = connectedClient();
    // 40000 of 100000 bytes, so the handler stays in its body read, waiting for the other 60000.
    ASSERT_TRUE(partBody->sendAll(
        "POST /upload HTTP/1.1\r\nHost: a\r\ncontent-length: 100000\r\n\r\n" + patternBytes(40000)));
    // Once the handler has taken all 40000 bytes it can only be waiting for more, and that is the
    // state the test needs.
    ASSERT_TRUE(spinUntil([this] {
        return std::accumulate(m_state->uploadChunkSizes.begin(), m_state->uploadChunkSizes.end(), 0) == 40000
            && m_server->openConnections() == 3;
    }));

    // The event loop does not turn between here and the checks, so the effect has to come from
    // letting go of the server itself. TearDown() finds the pointer null and skips the close.
    m_server.reset();
    EXPECT_FALSE(m_state->uploadFailure.isEmpty()) << "the upload's handler still waits for its body";
    // The one reference left is the fixture's own. The routes held others, and these go only when
    // the server, its connections and their handlers are gone.
    EXPECT_EQ(m_state.use_count(), 1) << "a connection or its frames still hold the routes";
}

TEST_F(HttpServerTest, UploadBodyArrivesInBoundedChunks)
{
    startServer();
    // The 17 extra bytes keep the length off a round number, so the last chunk differs from the
    // full ones.
    const QByteArray payload = patternBytes(5 * 1024 * 1024 + 17);
    auto client = connectedClient();
    client->send(post("/upload", payload));
    const std::optional<RawResponse> response = client->readResponse(false, 30s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(jsonMember(response->body, "sha1"), QString::fromLatin1(sha1Hex(payload)));
    // Shows that the body was handed over in parts and not gathered first; the next check bounds
    // the largest part.
    EXPECT_GT(m_state->uploadChunkSizes.size(), 5);
    EXPECT_LE(*std::max_element(m_state->uploadChunkSizes.begin(), m_state->uploadChunkSizes.end()),
        kRequestBodyChunkBytes);
    EXPECT_EQ(response->header("connection"), std::nullopt) << "a body read to its end keeps the connection";
}

TEST_F(HttpServerTest, BodyInPiecesOfAnySizeIsReceivedWholeAndTheNextRequestAfterIt)
{
    startServer();
    struct Case {
        const char* name;
        qsizetype withHead; // body bytes sent in the same write as the head
        QList<qsizetype> pieces; // then these, each once the server has taken the ones before
    };
    const Case cases[] = {
        { "the head alone, then single bytes and small pieces", 0, { 1, 1, 2, 3, 4093 } },
        { "part with the head, then pieces across the chunk size", 1000,
            { 7, kRequestBodyChunkBytes + 1, 65537, 2 * kRequestBodyChunkBytes - 1, 1 } },
        { "the whole body with the head", 3 * kRequestBodyChunkBytes + 5, {} },
    };
    // One connection for every case: each body ends exactly where the next request begins.
    auto client = connectedClient();
    for (const Case& c : cases) {
        // Starts from the bytes sent with the head and adds the pieces: for the first case 0 + 1 +
        // 1 + 2 + 3 + 4093 = 4100.
        const qsizetype total = std::accumulate(c.pieces.begin(), c.pieces.end(), c.withHead);
        // Shifted per case, so that bytes of another case or another place would show.
        const QByteArray payload = patternBytes(total + 13).mid(13);
        // If the server took one byte too many or too few for the body, this request would not
        // parse or would not be found.
        const QByteArray next = get("/echo?name=after");
        QByteArray first = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length: "
            + QByteArray::number(total) + "\r\n\r\n" + payload.first(c.withHead);
        // Counts the body bytes sent so far. It is both the offset of the next piece and the sum
        // the handler should have reached.
        qsizetype sent = c.withHead;
        // Without pieces the body's last byte is in this first write, so the next request belongs
        // here too.
        if (c.pieces.isEmpty()) {
            first += next;
        }
        ASSERT_TRUE(client->sendAll(first)) << c.name;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            // Waiting for this sum keeps the pieces apart; sent without a pause, they could reach
            // the server joined together. In the second case it must be 1000 before the 7 bytes go
            // out, and 1007 before the piece after them.
            const auto takenSoFar = [&] {
                return std::accumulate(
                           m_state->uploadChunkSizes.begin(), m_state->uploadChunkSizes.end(), qsizetype(0))
                    == sent;
            };
            // With nothing sent yet there is nothing for the handler to take, so the first piece
            // goes out at once.
            ASSERT_TRUE(sent == 0 || spinUntil(takenSoFar)) << c.name << ": piece " << i;
            QByteArray piece = payload.sliced(sent, c.pieces[i]);
            sent += c.pieces[i];
            if (i + 1 == c.pieces.size()) {
                piece += next; // the next request right behind the body's last byte
            }
            ASSERT_TRUE(client->sendAll(piece)) << c.name << ": piece " << i;
        }
        const std::optional<RawResponse> upload = client->readResponse(false, 30s);
        ASSERT_TRUE(upload) << c.name;
        EXPECT_EQ(upload->status, 200) << c.name;
        EXPECT_EQ(jsonMember(upload->body, "sha1"), QString::fromLatin1(sha1Hex(payload))) << c.name;
        // Compared with this case's total alone, so the sizes on record must be those of the
        // current upload.
        EXPECT_EQ(
            std::accumulate(m_state->uploadChunkSizes.begin(), m_state->uploadChunkSizes.end(), qsizetype(0)),
            total)
            << c.name;
        // The request was already on its way with the end of the body, so the server must have
        // kept those bytes for it.
        const std::optional<RawResponse> after = client->readResponse();
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(jsonMember(after->body, "name"), QStringLiteral("after")) << c.name;
    }
    EXPECT_EQ(m_server->openConnections(), 1);
}

TEST_F(HttpServerTest, ChunkedUploadAndExpectContinueAreReceived)
{
    startServer();
    const QByteArray payload = patternBytes(3 * 1024 * 1024);
    QByteArray chunked;
    QRandomGenerator random(7);
    for (qsizetype position = 0; position < payload.size();) {
        // Between 1 and 199999 bytes, cut to what is left. It is never 0, which matters because a
        // chunk of size 0 would end the body.
        const qsizetype size = std::min<qsizetype>(payload.size() - position, random.bounded(1, 200'000));
        // Chunk sizes are written in hexadecimal: 255 bytes are announced as "ff".
        chunked += QByteArray::number(size, 16) + "\r\n" + payload.mid(position, size) + "\r\n";
        position += size;
    }
    // The empty chunk and the blank line end the body and leave the connection ready for the
    // request below.
    chunked += "0\r\n\r\n";
    auto client = connectedClient();
    client->send("POST /upload HTTP/1.1\r\nHost: a\r\ntransfer-encoding: chunked\r\n\r\n" + chunked);
    const std::optional<RawResponse> response = client->readResponse(false, 30s);
    ASSERT_TRUE(response);
    EXPECT_EQ(jsonMember(response->body, "sha1"), QString::fromLatin1(sha1Hex(payload)));

    // With "Expect: 100-continue" the client waits for the interim answer before its body.
    client->send("POST /upload HTTP/1.1\r\nHost: a\r\ncontent-length: 5\r\nexpect: 100-continue\r\n\r\n");
    // The body is held back until the server has spoken. A server that waited for the body first
    // would make this time out.
    ASSERT_TRUE(spinUntil([&] { return client->socket().bytesAvailable() > 0; }));
    // 25 bytes are the whole interim answer: 21 for the status line and 4 for its CRLF and the
    // blank line. peek() leaves them in the socket.
    EXPECT_TRUE(client->socket().peek(25).startsWith("HTTP/1.1 100 Continue"));
    client->send("hello");
    // The interim answer is still unread, so this read has to get past it to the final one.
    const std::optional<RawResponse> continued = client->readResponse();
    ASSERT_TRUE(continued);
    EXPECT_EQ(jsonMember(continued->body, "sha1"), QString::fromLatin1(sha1Hex("hello")));
}

TEST_F(HttpServerTest, UploadCutShortFailsTheBodyRead)
{
    startServer();
    auto client = connectedClient();
    // Less than a third of the announced length, so the body cannot be complete when the
    // connection goes.
    client->sendAll(
        "POST /upload HTTP/1.1\r\nHost: a\r\ncontent-length: 1000000\r\n\r\n" + patternBytes(300'000));
    // The handler must be inside its body read before the peer vanishes, as that read is what has
    // to fail.
    ASSERT_TRUE(spinUntil([this] { return !m_state->uploadChunkSizes.isEmpty(); }));
    // Drops the connection at once, without an orderly close.
    client->socket().abort();
    // The failure must reach the waiting handler; otherwise it would wait for ever and its
    // connection would stay counted.
    EXPECT_TRUE(spinUntil([this] { return !m_state->uploadFailure.isEmpty(); }));
    EXPECT_TRUE(spinUntil([this] { return m_server->openConnections() == 0; }));
}

TEST_F(HttpServerTest, DownloadStreamsTheWholeBodyAndReportsCompletion)
{
    startServer();
    auto client = connectedClient();
    client->send(get("/download?size=3000001"));
    const std::optional<RawResponse> response = client->readResponse(false, 30s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("content-length"), QByteArray("3000001"));
    EXPECT_EQ(response->body, patternBytes(3000001));
    // The outcome is reported by the server's side of the transfer, which may end after the client
    // has the last byte.
    EXPECT_TRUE(spinUntil([this] { return !m_state->downloadOutcomes.isEmpty(); }));
    EXPECT_EQ(m_state->downloadOutcomes, QList<bool>({ true }));
}

TEST_F(HttpServerTest, ABodyWhoseChunksAreReadyAtOnceLetsTheEventLoopRunWhileItGoesOut)
{
    // 64 small chunks, all ready, to a peer whose socket takes them all: without a turn of the
    // loop between them the whole body went out before any other work of the window ran.
    startServer();
    auto client = connectedClient();
    client->send(get("/ready"));
    const std::optional<RawResponse> response = client->readResponse(false, 30s);
    ASSERT_TRUE(response);
    // Checks that giving way to the loop between chunks neither loses nor doubles any of them.
    EXPECT_EQ(response->body, QByteArray(64 * 1024, 'r'));
    // Needed beside the upper bound, which a negative value would also satisfy.
    EXPECT_GE(m_state->readyChunksWhenLoopRan, 0);
    EXPECT_LE(m_state->readyChunksWhenLoopRan, kResponseChunksPerLoopTurn);
}

TEST_F(HttpServerTest, AConnectionBackFromIdleCarriesLargeBodiesBothWays)
{
    // Between two requests the connection gives back its socket's buffers; the next
    // transfers on it get new ones, as large as they need.
    startServer();
    auto client = connectedClient();
    // Several rounds, so that buffers are given back and taken again more than once on the same
    // connection.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        spinFor(300ms); // idle, with nothing received
        // The round is added to the length, so each transfer has its own size and an answer left
        // from an earlier round would not match.
        const QByteArray payload = patternBytes(2 * 1024 * 1024 + round);
        client->send(post("/upload", payload));
        const std::optional<RawResponse> uploaded = client->readResponse(false, 30s);
        ASSERT_TRUE(uploaded);
        EXPECT_EQ(jsonMember(uploaded->body, "sha1"), QString::fromLatin1(sha1Hex(payload)));
        // A second pause, so that the download too starts on a connection that was idle.
        spinFor(300ms);
        client->send(get("/download?size=" + QByteArray::number(3000001 + round)));
        const std::optional<RawResponse> downloaded = client->readResponse(false, 30s);
        ASSERT_TRUE(downloaded);
        EXPECT_EQ(downloaded->body, patternBytes(3000001 + round));
    }
    EXPECT_EQ(m_server->openConnections(), 1) << "every request went over the one connection";
}

TEST_F(HttpServerTest, ADownloadReadWholeIsCompleteThoughThePeerClosesBeforeItsSourceEnds)
{
    startServer();
    auto client = connectedClient();
    client->send(get("/late-end"));
    // The client has the whole announced body here, while the source behind it has not yet
    // reported its end.
    const std::optional<RawResponse> response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, QByteArray(100, 'y'));
    client->socket().abort();
    EXPECT_TRUE(spinUntil([this] { return !m_state->downloadOutcomes.isEmpty(); }));
    // Success is judged by the bytes delivered, so a peer that leaves after the last one does not
    // turn it into a failure.
    EXPECT_EQ(m_state->downloadOutcomes, QList<bool>({ true }));
}

TEST_F(HttpServerTest, AbandonedDownloadIsNotReportedComplete)
{
    startServer();
    auto client = connectedClient();
    // Far more than the buffers along the way should take, so the server is still sending when the
    // client leaves.
    client->send(get("/download?size=200000000"));
    // Waits until the transfer is under way; an abort before the first bytes would test something
    // else.
    ASSERT_TRUE(spinUntil([&] { return client->socket().bytesAvailable() > 100'000; }, 60s));
    client->socket().abort();
    EXPECT_TRUE(spinUntil([this] { return !m_state->downloadOutcomes.isEmpty(); }, 20s));
    EXPECT_EQ(m_state->downloadOutcomes, QList<bool>({ false }));
}

TEST_F(HttpServerTest, BodyShorterThanAnnouncedCutsTheConnection)
{
    startServer();
    auto client = connectedClient();
    client->send(get("/short"));
    // The close comes first, so that the read below works on everything the client will ever get.
    EXPECT_TRUE(client->waitClosed());
    EXPECT_FALSE(client->readResponse()) << "no complete answer: the missing bytes are not padded";
    EXPECT_TRUE(client->unread().contains("content-length: 100"));
    // The 60 bytes that the source had were sent, out of the 100 announced. Closing is the only
    // way left to tell the client that the body is incomplete.
    EXPECT_TRUE(client->unread().endsWith(QByteArray(60, 'x')));
    EXPECT_EQ(m_state->downloadOutcomes, QList<bool>({ false }));
}

TEST_F(HttpServerTest, BodyOfUnknownLengthIsChunkedOrCloseDelimited)
{
    startServer();
    auto client = connectedClient();
    client->send(get("/chunks"));
    const std::optional<RawResponse> chunked = client->readResponse();
    ASSERT_TRUE(chunked);
    // Without a length, chunked coding marks the end of the body, and the connection can stay
    // open.
    EXPECT_EQ(chunked->header("transfer-encoding"), QByteArray("chunked"));
    EXPECT_EQ(chunked->body, QByteArray("first line\nsecond line\ndone\n"));

    auto old = connectedClient();
    // HTTP/1.0 has no chunked coding, so the body goes out plain and the close of the connection
    // marks its end. This version needs no Host field either.
    old->send("GET /chunks HTTP/1.0\r\n\r\n");
    const std::optional<RawResponse> delimited = old->readResponse();
    ASSERT_TRUE(delimited);
    EXPECT_FALSE(delimited->header("transfer-encoding").has_value());
    EXPECT_EQ(delimited->body, QByteArray("first line\nsecond line\ndone\n"));
    EXPECT_TRUE(spinUntil([this] { return m_state->downloadOutcomes.size() == 2; }));
    // Both ways of ending a body count as complete, the close-delimited one included.
    EXPECT_EQ(m_state->downloadOutcomes, QList<bool>({ true, true }));
}

TEST_F(HttpServerTest, Http10ConnectionClosesUnlessKeptAlive)
{
    startServer();
    auto plain = connectedClient();
    plain->send("GET /echo HTTP/1.0\r\n\r\n");
    // Read before the wait for the close, so a connection dropped without an answer fails here.
    ASSERT_TRUE(plain->readResponse());
    EXPECT_TRUE(plain->waitClosed());

    auto kept = connectedClient();
    kept->send("GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const std::optional<RawResponse> first = kept->readResponse();
    ASSERT_TRUE(first);
    // In HTTP/1.0 closing is the rule, so the server has to say explicitly that it keeps the
    // connection.
    EXPECT_EQ(first->header("connection"), QByteArray("keep-alive"));
    // The header is only a promise; a second answer on the same connection proves it.
    kept->send("GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(kept->readResponse());
}

TEST_F(HttpServerTest, IdleAndSlowPeersAreClosed)
{
    HttpServerLimits limits;
    limits.idleTimeout = 300ms;
    limits.headerTimeout = 400ms;
    startServer(limits);

    // Connects and then sends nothing at all.
    auto silent = connectedClient();
    auto afterAnswer = connectedClient();
    afterAnswer->send(get("/echo"));
    ASSERT_TRUE(afterAnswer->readResponse());
    auto trickling = connectedClient();
    QTimer drip;
    // A full field line every 100 ms keeps this peer from ever being idle for 300 ms. Only the
    // limit on the time for the whole head, 400 ms, can end it.
    QObject::connect(&drip, &QTimer::timeout, [&] { trickling->send("X-Drip: 1\r\n"); });
    trickling->send("GET /echo HTTP/1.1\r\n");
    drip.start(100);
    auto stalledBody = connectedClient();
    // 3 of 100 bytes, after which the body read waits in vain.
    stalledBody->send("POST /upload HTTP/1.1\r\nHost: a\r\ncontent-length: 100\r\n\r\nabc");

    // The trickling client goes on sending while the others are awaited, as these waits turn the
    // loop that runs the timer.
    for (RawTlsClient* client : { silent.get(), afterAnswer.get(), trickling.get(), stalledBody.get() }) {
        EXPECT_TRUE(client->waitClosed(3s));
    }
    // The stalled upload must end with a failure in its handler and not merely with a closed
    // socket.
    EXPECT_FALSE(m_state->uploadFailure.isEmpty());
}

TEST_F(HttpServerTest, ALimitedBodyMustArriveWholeInTimeHoweverSlowlyItTrickles)
{
    HttpServerLimits limits;
    // Applies to a body that is read whole up to a size limit, as on the /json route, and covers
    // the time for all of it.
    limits.limitedBodyTimeout = 500ms;
    startServer(limits);
    auto limited = connectedClient();
    auto streamed = connectedClient();
    // At a byte every 50 ms the 1000 bytes would need 50 seconds, a hundred times the limit.
    limited->send("POST /json HTTP/1.1\r\nHost: a\r\ncontent-length: 1000\r\n\r\n");
    // 40 bytes need about 2 seconds, four times the limit that ends the other request.
    streamed->send("POST /upload HTTP/1.1\r\nHost: a\r\ncontent-length: 40\r\n\r\n");
    // A byte at a time, each long before the idle time-out.
    int dripped = 0;
    // Declared after both clients and so destroyed before them, which keeps the timer from calling
    // into a client that is gone.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        limited->send("a");
        // Stops at the announced length, because further bytes would count as the start of a next
        // request.
        if (dripped < 40) {
            streamed->send("b");
            ++dripped;
        }
    });
    drip.start(50);

    EXPECT_TRUE(limited->waitClosed(scaled(10s)));
    EXPECT_FALSE(limited->pollResponse()) << "closed without an answer";
    // A body read as a stream (an upload's) has no such limit: it takes longer and arrives.
    const std::optional<RawResponse> answer = streamed->readResponse(false, scaled(20s));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The answer gives the number of bytes received, so this shows that none of the trickled ones
    // was lost.
    EXPECT_EQ(JsonValue::parse(answer->body)->member(QStringLiteral("bytes"))->toInteger(), 40);
}

TEST_F(HttpServerTest, ConnectionsPerAddressAreLimited)
{
    HttpServerLimits limits;
    limits.maxStrangerConnectionsPerAddress = 2;
    startServer(limits);
    auto first = connectedClient();
    auto second = connectedClient();
    // Both must be counted before the third arrives, or the limit would not be reached yet.
    ASSERT_TRUE(spinUntil([this] { return m_server->openConnections() == 2; }));
    // A newcomer beyond the limit takes the place of the address's connection waiting longest.
    auto third = connectedClient();
    // The first has waited longest, as it connected before the second and neither has sent
    // anything.
    EXPECT_TRUE(first->waitClosed());
    third->send(get("/echo"));
    EXPECT_TRUE(third->readResponse());
    // Only one connection had to give way, so the second still works and the count is back at the
    // limit.
    second->send(get("/echo"));
    EXPECT_TRUE(second->readResponse());
    EXPECT_EQ(m_server->openConnections(), 2);

    second->socket().abort();
    // The server has to notice the abort first; until then the place counts as taken and the
    // fourth would push another one out.
    ASSERT_TRUE(spinUntil([this] { return m_server->openConnections() == 1; }));
    auto fourth = connectedClient();
    fourth->send(get("/echo"));
    EXPECT_TRUE(fourth->readResponse()) << "a freed place can be taken again";
    EXPECT_FALSE(third->isClosed()) << "without anyone giving way";
}
