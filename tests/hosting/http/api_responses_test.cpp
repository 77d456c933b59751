/*
 * Checks the JSON answers the HTTP side gives and the limits it puts on a request's URI and body.
 * Answers are compared byte for byte, so the order of the keys and the lack of spaces are part of
 * what is tested. The limits are tried on both sides of their edge, with requests built in memory
 * and no server running.
 */
#include "hosting/http/api_responses.h"
#include "hosting/http/request_limits.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace wendaro;
using wendaro::testing::runTask;

TEST(ApiResponses, JsonShapes)
{
    struct Case {
        HttpResponse response;
        int status;
        const char* body;
    };
    JsonValue object = JsonValue::object();
    object.insert(QStringLiteral("canceled"), true);
    JsonValue details = JsonValue::object();
    details.insert(QStringLiteral("permanentRetryToken"), QStringLiteral("t"));
    // jsonResponse gives {} when it has no value, wraps a plain string as the message and writes
    // an object as it is. errorResponse has code, message and details in that order, with details
    // as {} when none are passed.
    const Case cases[] = {
        { jsonResponse(200), 200, "{}" },
        { jsonResponse(403, JsonValue::object()), 403, "{}" },
        { jsonResponse(429, QStringLiteral("Too many requests")), 429, R"({"message":"Too many requests"})" },
        { jsonResponse(200, object), 200, R"({"canceled":true})" },
        { errorResponse(401, QStringLiteral("unpaired"), QStringLiteral("Unpaired devices")), 401,
            R"({"code":"unpaired","message":"Unpaired devices","details":{}})" },
        { errorResponse(409, QStringLiteral("trash-unavailable"),
              QStringLiteral("Trash or Recycle Bin is unavailable"), details),
            409,
            R"({"code":"trash-unavailable","message":"Trash or Recycle Bin is unavailable","details":{"permanentRetryToken":"t"}})" },
        { uriTooLongResponse(), 414,
            R"({"code":"request-too-large","message":"Request URI too long","details":{}})" },
        { bodyTooLargeResponse(), 413,
            R"({"code":"request-too-large","message":"Request body too large","details":{}})" },
        { rateLimitResponse(), 429, R"({"code":"rate-limit","message":"Too many requests","details":{}})" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.response.status(), c.status);
        EXPECT_EQ(c.response.body(), QByteArray(c.body));
        EXPECT_EQ(c.response.header("content-type").value_or(""), QByteArray("application/json"));
    }
}

TEST(RequestLimits, UriLengthCountsTheFullRequestedUri)
{
    const QByteArray prefix = "https://host"; // 12 characters with the Host field below
    for (const auto& [length, tooLong] : { std::pair { 8192, false }, std::pair { 8193, true } }) {
        // The fixed part "/uri?x=" has 7 characters, so for 8192 the filler is 8192 - 12 - 7 =
        // 8173 long.
        const QByteArray target = "/uri?x=" + QByteArray(length - prefix.size() - 7, 'a');
        HttpRequest request("GET", target, { { "host", "host" } });
        ASSERT_EQ(request.requestedUri().size(), length);
        EXPECT_EQ(isUriTooLong(request), tooLong) << length;
    }
    // Without a Host field the URI is built from the last address given to setConnectionInfo, port
    // included.
    HttpRequest withoutHost("GET", "/a");
    withoutHost.setConnectionInfo(QStringLiteral("127.0.0.1"), {}, QStringLiteral("127.0.0.1:41288"));
    EXPECT_EQ(withoutHost.requestedUri(), QStringLiteral("https://127.0.0.1:41288/a"));
}

TEST(RequestLimits, LimitedBodyAcceptsExactly65536Bytes)
{
    struct Case {
        QList<QByteArray> chunks;
        std::optional<QByteArray> declaredLength;
        bool accepted;
    };
    const QByteArray half(32768, 'a');
    // Two halves make exactly 65536 bytes. One byte more is refused whether it comes at the end of
    // a chunk or in a chunk of its own. A request with no body at all is accepted.
    const Case cases[] = {
        { { half, half }, "65536", true },
        { { half, half + "b" }, std::nullopt, false },
        { { half, half, "b" }, std::nullopt, false },
        { { "{}" }, "65537", false }, // refused by its declaration, unread
        { {}, std::nullopt, true },
    };
    for (const Case& c : cases) {
        // The test keeps its own pointer to the body, so that it can ask after the reading whether
        // the body was consumed.
        auto body = std::make_shared<MemoryRequestBody>(c.chunks);
        HttpHeaders headers;
        if (c.declaredLength) {
            headers.set("content-length", *c.declaredLength);
        }
        HttpRequest request("POST", "/json", headers, body);
        const std::optional<QString> text = runTask(readLimitedBody(request));
        EXPECT_EQ(text.has_value(), c.accepted);
        if (c.declaredLength == "65537") {
            EXPECT_FALSE(body->isComplete()) << "the body was read despite its declared length";
        }
    }
}

TEST(RequestLimits, BodyThatIsNotUtf8FailsTheReading)
{
    // The byte 0xff cannot occur in UTF-8. This fails with an exception, whereas a body over the
    // limit gives an empty optional, so a caller can tell the two apart.
    HttpRequest request(
        "POST", "/json", {}, std::make_shared<MemoryRequestBody>(QList<QByteArray> { "{\"a\":\"\xff\"}" }));
    EXPECT_THROW(runTask(readLimitedBody(request)), BodyEncodingError);
}
