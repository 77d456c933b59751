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
