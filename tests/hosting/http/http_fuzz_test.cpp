/*
 * Sends bad HTTP requests over TLS to a server on the loopback address and checks that it refuses
 * or outlives them. Two tables of fixed cases pin down the status and the end of the connection,
 * one for heads and one for chunked bodies, and a third test mutates well-formed requests at
 * random. A refused request costs the client its connection, so each case opens a new one, while
 * the server and its route state last for the whole test. The reads have their own time limits,
 * longer than the server's time-outs, so a request that never becomes complete ends in a result
 * and not in a hang.
 */
#include "http_server_fixture.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// Short time-outs so that a request left incomplete by a mutation ends quickly.
HttpServerLimits fuzzLimits()
{
    // Limits not set here keep their defaults, the size limit on the head among them, which the
    // 431 case below has to exceed.
    HttpServerLimits limits;
    limits.idleTimeout = 250ms;
    limits.headerTimeout = 250ms;
    limits.lingerTimeout = 100ms;
    return limits;
}

} // namespace

using HttpFuzzTest = HttpServerFixture;

TEST_F(HttpFuzzTest, MalformedRequestsGetA400AndTheConnectionCloses)
{
    startServer(fuzzLimits());
    struct Case {
        // Used in failure messages only, to tell which row of the table failed.
        const char* name;
        QByteArray request;
        int status;
    };
    // The NUL case is joined from parts, because a QByteArray made from a literal ends at the
    // first NUL. In the control byte case the space ends the \x01 escape; a hex digit there would
    // become part of it.
    const Case cases[] = {
        { "garbage line", "GARBAGE\r\n\r\n", 400 },
        { "method only", "GET\r\n\r\n", 400 },
        { "no version", "GET /echo\r\n\r\n", 400 },
        { "unknown version", "GET /echo HTTP/9.9\r\n\r\n", 400 },
        { "space in target", "GET /e cho HTTP/1.1\r\n\r\n", 400 },
        { "control byte in target", QByteArray("GET /e\x01 HTTP/1.1\r\n\r\n"), 400 },
        { "NUL in the request line", QByteArray("GET /echo") + '\0' + " HTTP/1.1\r\n\r\n", 400 },
        { "field without colon", "GET /echo HTTP/1.1\r\nNoColon\r\n\r\n", 400 },
        { "space in field name", "GET /echo HTTP/1.1\r\nBad Name: x\r\n\r\n", 400 },
        { "bare LF line ends", "GET /echo HTTP/1.1\nHost: a\n\n", 400 },
        { "two different lengths",
            "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", 400 },
        { "two lengths in one field", "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 5, abc\r\n\r\nhello",
            400 },
        { "a length that is no number beside a coding",
            "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: abc\r\nTransfer-Encoding: "
            "chunked\r\n\r\n0\r\n\r\n",
            400 },
        { "malformed query escape", "GET /echo?name=%zz HTTP/1.1\r\nHost: a\r\n\r\n", 400 },
        { "query not UTF-8", "GET /echo?name=%ff%fe HTTP/1.1\r\nHost: a\r\n\r\n", 400 },
        // Heads that parse, but that this server and a proxy in front of it could read
        // differently, or that no honest client sends.
        { "HTTP/1.1 without Host", "GET /echo HTTP/1.1\r\nAccept: */*\r\n\r\n", 400 },
        { "two Hosts", "GET /echo HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", 400 },
        { "two Hosts in HTTP/1.0", "GET /echo HTTP/1.0\r\nHost: a\r\nhost: b\r\n\r\n", 400 },
        { "Host with a path", "GET /echo HTTP/1.1\r\nHost: a/b\r\n\r\n", 400 },
        { "Host with user information", "GET /echo HTTP/1.1\r\nHost: u@a\r\n\r\n", 400 },
        { "folded field line", "GET /echo HTTP/1.1\r\nHost: a\r\nAccept: text/plain,\r\n text/html\r\n\r\n",
            400 },
        { "folded with a tab", "GET /echo HTTP/1.1\r\nX-A: 1\r\n\t2\r\nHost: a\r\n\r\n", 400 },
        { "blank line start before the first field", "GET /echo HTTP/1.1\r\n Host: a\r\n\r\n", 400 },
        { "target of no form", "GET echo HTTP/1.1\r\nHost: a\r\n\r\n", 400 },
        { "absolute target of another scheme", "GET ftp://a/echo HTTP/1.1\r\nHost: a\r\n\r\n", 400 },
        { "absolute target with user information", "GET https://u@a/echo HTTP/1.1\r\nHost: a\r\n\r\n", 400 },
        { "absolute target without authority", "GET https:///echo HTTP/1.1\r\nHost: a\r\n\r\n", 400 },
        { "transfer coding not chunked",
            "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\nxyz", 400 },
        { "chunked not the last coding",
            "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400 },
        { "another coding before chunked",
            "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400 },
        { "chunked twice",
            "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400 },
        { "codings split over two fields",
            "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: "
            "chunked\r\n\r\n0\r\n\r\n",
            400 },
        { "coding beside a length",
            "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nxyz",
            400 },
        { "transfer coding in HTTP/1.0",
            "POST /upload HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400 },
        { "head over the limit", "GET /" + QByteArray(40'000, 'a') + " HTTP/1.1\r\n\r\n", 431 },
    };
    for (const Case& c : cases) {
        // A new connection per case: the one before was closed by the server along with its 400 or
        // 431.
        auto client = connectedClient();
        client->send(c.request);
        // The false says that the request was not a HEAD, so a body is read if the answer
        // announces one.
        const std::optional<RawResponse> response = client->readResponse(false, 3s);
        // ASSERT leaves the whole test, since the lines below dereference the answer. The EXPECT
        // checks let the other cases run.
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, c.status) << c.name;
        EXPECT_EQ(response->header("connection"), QByteArray("close")) << c.name;
        // The header only announces the close, so the end of the connection is checked separately.
        EXPECT_TRUE(client->waitClosed(3s)) << c.name;
    }
}

TEST_F(HttpFuzzTest, MalformedChunkedBodiesFailTheBodyReadCleanly)
{
    startServer(fuzzLimits());
    // Each body breaks the chunked framing at another place: the size, the end of the data, the
    // sign of the size, the extension.
    const QByteArray cases[] = {
        "ZZ\r\nhello\r\n0\r\n\r\n", // size not hex
        "5\r\nhelloXX0\r\n\r\n", // chunk data not followed by CRLF
        "-1\r\n\r\n",
        "5;\x01=1\r\nhello\r\n0\r\n\r\n", // control byte in an extension
    };
    for (const QByteArray& body : cases) {
        auto client = connectedClient();
        // The head is well-formed, so the request gets as far as the upload route and the error
        // comes up while its body is being read.
        client->send("POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + body);
        const std::optional<RawResponse> response = client->readResponse(false, 3s);
        ASSERT_TRUE(response) << body.constData();
        EXPECT_EQ(response->status, 400) << body.constData();
        // The status alone could come from a refusal of the head. The text in the route state
        // shows that the body read failed and that the route was told why.
        EXPECT_TRUE(m_state->uploadFailure.startsWith(QStringLiteral("Malformed request body")))
            << body.constData();
        EXPECT_TRUE(client->waitClosed(3s)) << body.constData();
    }
}

TEST_F(HttpFuzzTest, RandomlyMutatedRequestsNeverBreakTheServer)
{
    startServer(fuzzLimits());
    const QByteArray bases[] = {
        "GET /echo?name=x HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n",
        "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 11\r\n\r\nhello world",
        "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
        "world\r\n0\r\n\r\n",
        "POST /json HTTP/1.1\r\nHost: a\r\nContent-Length: 13\r\n\r\n{\"pairId\":\"\"}",
        "HEAD /echo HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
    };
    // The fixed seed makes every run produce the same sequence of requests, so that a failure can
    // be repeated.
    QRandomGenerator random(20240601);
    // Looked at between iterations only, so a slow last iteration may run past it.
    const QDeadlineTimer budget(60s);
    int iterations = 0;
    int answered = 0;
    for (; iterations < 160 && !budget.hasExpired(); ++iterations) {
        // This is a copy, so the mutations below leave the base requests unchanged for later
        // iterations.
        QByteArray request = bases[random.bounded(int(std::size(bases)))];
        // The upper bound is exclusive: one to four mutations are applied, one on top of the
        // other.
        const int mutations = random.bounded(1, 5);
        // Truncation at 0 or removal of the last byte can leave nothing, and then there is no
        // position left to pick.
        for (int m = 0; m < mutations && !request.isEmpty(); ++m) {
            // Runs from 0 to size - 1, so an insertion never lands behind the last byte and a
            // truncation drops at least one.
            const qsizetype at = random.bounded(int(request.size()));
            switch (random.bounded(5)) {
            case 0:
                // May draw the byte that is there already, in which case the request stays as it
                // was.
                request[at] = char(random.bounded(256));
                break;
            case 1:
                request.insert(at, char(random.bounded(256)));
                break;
            case 2:
                request.remove(at, 1);
                break;
            case 3:
                // Doubles a run of 1 to 63 bytes in place, which can repeat part of a field, a
                // length or a chunk. mid() stops at the end: at position 90 of 100 it yields at
                // most 10 bytes.
                request.insert(at, request.mid(at, random.bounded(1, 64)));
                break;
            default:
                // Leaves a request whose end never comes, the case the short time-outs are for.
                request.truncate(at);
                break;
            }
        }
        auto client = connectedClient();
        client->send(request);
        // Decided from the mutated bytes, as the server sees those and not the base. An answer to
        // HEAD announces a length without a body, and a client not told so would wait for that
        // body.
        const std::optional<RawResponse> response = client->readResponse(request.startsWith("HEAD"), 2s);
        // No answer is allowed too: a request cut short may end with the connection closed and
        // nothing sent.
        if (response) {
            ++answered;
            // Percent encoding keeps NUL and control bytes of the request readable in the failure
            // message.
            EXPECT_TRUE(QList<int>({ 200, 400, 404, 413, 431, 500 }).contains(response->status))
                << response->status << " for " << request.toPercentEncoding().constData();
        }
    }
    // Fails when the time budget ran out too early for the run to mean much.
    EXPECT_GT(iterations, 50);
    // Without this the test would also pass against a server that never answered.
    EXPECT_GT(answered, 0);
    // The server still answers, and every fuzzed connection has ended.
    EXPECT_TRUE(spinUntil([this] { return m_server->openConnections() == 0; }, 5s));
    // Opened only after the count has reached 0, so that it is not itself counted among the fuzzed
    // connections.
    auto client = connectedClient();
    client->send(get("/echo"));
    const std::optional<RawResponse> response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}
