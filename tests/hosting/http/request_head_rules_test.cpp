// Heads that a proxy in front of the server and the server itself must read alike: a body
// whose end the server cannot know is refused instead of being read as the next request,
// and the forms that clients may send are served.

#include "http_server_fixture.h"

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

HttpServerLimits quickLimits()
{
    HttpServerLimits limits;
    limits.idleTimeout = 500ms;
    limits.headerTimeout = 500ms;
    limits.lingerTimeout = 200ms;
    return limits;
}

} // namespace

using RequestHeadRules = HttpServerFixture;

TEST_F(RequestHeadRules, ABodyOfAnotherTransferCodingIsRefusedAndNothingInItRuns)
{
    startServer(quickLimits());
    // What a front end that decodes gzip would pass on as one request's body; read as no
    // body, it is the upload request after it.
    const QByteArray smuggled = post("/upload", "smuggled");
    for (const QByteArray coding :
        { QByteArray("gzip"), QByteArray("chunked, chunked"), QByteArray("identity") }) {
        auto client = connectedClient();
        client->send(
            "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: " + coding + "\r\n\r\n" + smuggled);
        const std::optional<RawResponse> response = client->readResponse(false, 3s);
        ASSERT_TRUE(response) << coding.constData();
        EXPECT_EQ(response->status, 400) << coding.constData();
        EXPECT_EQ(response->header("connection"), QByteArray("close")) << coding.constData();
        EXPECT_TRUE(client->waitClosed(3s)) << coding.constData();
        EXPECT_TRUE(client->unread().isEmpty()) << coding.constData() << ": " << client->unread().constData();
        EXPECT_TRUE(m_state->uploadSha1.isEmpty()) << coding.constData();
    }
    // The same request with its body framed as chunks runs, and so does what follows it.
    auto client = connectedClient();
    client->send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
                 "Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
        + get("/echo"));
    const std::optional<RawResponse> upload = client->readResponse();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200);
    EXPECT_EQ(m_state->uploadSha1, sha1Hex("hello"));
    const std::optional<RawResponse> echo = client->readResponse();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->status, 200);
}

TEST_F(RequestHeadRules, TheFormsClientsMaySendAreServed)
{
    startServer(quickLimits());
    const QByteArray port = QByteArray::number(m_server->port());
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        QByteArray path; // as the handler saw it
    };
    const Case cases[] = {
        { "absolute form",
            "GET https://127.0.0.1:" + port + "/echo?name=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200,
            "/echo" },
        // The target names the host; a Host field that says otherwise is ignored.
        { "absolute form, scheme in capitals, other Host",
            "GET HTTP://127.0.0.1:" + port + "/echo HTTP/1.1\r\nHost: elsewhere\r\n\r\n", 200, "/echo" },
        { "absolute form without a path",
            "GET https://127.0.0.1:" + port + "?name=x HTTP/1.1\r\nHost: a\r\n\r\n", 404, {} },
        { "HTTP/1.0 without Host", "GET /echo HTTP/1.0\r\n\r\n", 200, "/echo" },
        { "Host of an IPv6 address", "GET /echo HTTP/1.1\r\nHost: [::1]:" + port + "\r\n\r\n", 200, "/echo" },
        { "empty Host", "GET /echo HTTP/1.1\r\nHost:\r\n\r\n", 200, "/echo" },
        // The router compares methods in upper case.
        { "method in lower case", "get /echo HTTP/1.1\r\nHost: a\r\n\r\n", 200, "/echo" },
        { "method in mixed case", "Post /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", 200,
            "/echo" },
    };
    for (const Case& c : cases) {
        auto client = connectedClient();
        client->send(c.request);
        const std::optional<RawResponse> response = client->readResponse(false, 3s);
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, c.status) << c.name << ": " << response->body.constData();
        if (!c.path.isEmpty()) {
            const std::optional<JsonValue> seen = JsonValue::parse(response->body);
            ASSERT_TRUE(seen && seen->member(u"path")) << c.name;
            EXPECT_EQ(seen->member(u"path")->toString(), QString::fromLatin1(c.path)) << c.name;
        }
    }
}

TEST_F(RequestHeadRules, ALengthOfNoNumberOrPast64BitsReachesTheRouteButNothingAfterIt)
{
    startServer(quickLimits());
    const QByteArray smuggled = post("/upload", "smuggled");
    const struct {
        const char* name;
        QByteArray route;
        QByteArray length;
        bool inPieces; // the rest of the head comes after the length
        int status;
        const char* code; // of a JSON answer; nullptr: the plain failure of the server
    } cases[] = {
        // Reading the body fails, and nothing turns that into an answer of its own.
        { "no number", "/json", "abc", false, 500, nullptr },
        { "negative", "/json", "-5", false, 500, nullptr },
        { "a fraction", "/json", "1.5", false, 500, nullptr },
        { "no number, the rest of the head later", "/json", "abc", true, 500, nullptr },
        // A route that reads no body answers as ever.
        { "no number, to a route that reads no body", "/echo", "x", false, 200, "" },
        // More than any limit: the route's own answer for a body too large.
        { "20 digits", "/json", "18446744073709551616", false, 413, "request-too-large" },
        { "26 digits", "/json", "99999999999999999999999999", false, 413, "request-too-large" },
        { "26 digits, the rest of the head later", "/json", "99999999999999999999999999", true, 413,
            "request-too-large" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = connectedClient();
        const QByteArray head
            = "POST " + c.route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + c.length + "\r\n";
        if (c.inPieces) {
            client->send(head);
            spinUntil([] { return false; }, 50ms); // the head's first part goes on its own
            client->send("Accept: */*\r\n\r\n" + smuggled);
        } else {
            client->send(head + "\r\n" + smuggled);
        }
        const std::optional<RawResponse> response = client->readResponse(false, 3s);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        if (c.code) {
            const JsonValue body = JsonValue::parse(response->body).value_or(JsonValue());
            const JsonValue* code = body.member(u"code");
            EXPECT_EQ(code ? code->toString() : QString(), QString::fromLatin1(c.code));
        } else {
            EXPECT_EQ(response->body, QByteArray("Internal Server Error"));
        }
        // Where the body ends is not known: the connection closes, and the bytes after the
        // head are never read as a request.
        EXPECT_EQ(response->header("connection"), QByteArray("close"));
        EXPECT_TRUE(client->waitClosed(3s));
        EXPECT_FALSE(client->unread().contains("HTTP/1.1")) << client->unread().constData();
        EXPECT_TRUE(m_state->uploadSha1.isEmpty());
    }
}
