/*
 * Checks how the HttpRequest constructor takes a target apart: the path stays undecoded, query
 * names and values are decoded, and uri() keeps the target as it came.
 */
#include "hosting/http/http_request.h"

#include <gtest/gtest.h>

using namespace wendaro;

TEST(RequestTarget, SplitsPathAndDecodesQueryParameters)
{
    struct Case {
        const char* target;
        const char* path;
        QMap<QString, QString> parameters;
    };
    // "+" has to become a blank before the escapes are decoded, or "x+%2B+y" would lose its plus.
    // A pair splits at its first "=", the last of repeated names wins, and empty pairs are
    // skipped.
    const Case cases[] = {
        { "/zelcor/remote/wendaro/list?pairId=abc&rootId=r1&path=a%2Fb%20c", "/zelcor/remote/wendaro/list",
            { { "pairId", "abc" }, { "rootId", "r1" }, { "path", "a/b c" } } },
        { "/a%20b/c", "/a%20b/c", {} }, // the path stays as received
        // Form encoding: "+" is a blank, a literal plus comes escaped.
        { "/q?name=a+b&plus=a%2Bb.txt&both=x+%2B+y", "/q",
            { { "name", "a b" }, { "plus", "a+b.txt" }, { "both", "x + y" } } },
        { "/q?name=%C3%A9t%C3%A9", "/q", { { "name", QString::fromUtf8("été") } } },
        { "/q?flag&x=1&x=2&&", "/q", { { "flag", "" }, { "x", "2" } } },
        { "/q?", "/q", {} },
        { "/q?a==b", "/q", { { "a", "=b" } } },
        // Absolute form: routed by the path after the authority.
        { "https://192.168.1.20:41288/zelcor/remote/wendaro/list?pairId=abc", "/zelcor/remote/wendaro/list",
            { { "pairId", "abc" } } },
        { "HTTP://host?x=1", "/", { { "x", "1" } } },
        { "http://host", "/", {} },
        { "/http://host/a", "/http://host/a", {} },
    };
    for (const Case& c : cases) {
        const HttpRequest request("GET", c.target);
        EXPECT_EQ(request.path(), QString::fromUtf8(c.path)) << c.target;
        EXPECT_EQ(request.queryParameters(), c.parameters) << c.target;
        EXPECT_EQ(request.uri(), QString::fromUtf8(c.target));
    }
}

TEST(RequestTarget, MalformedQueryIsRefused)
{
    // Cut-off escapes, non-hex digits and bytes that are not UTF-8 (a lone %C3, or %C3 followed by
    // %28) all throw, in names as in values.
    for (const char* target : { "/q?a=%", "/q?a=%4", "/q?a=%zz", "/q?a=%FF", "/q?%C3=1", "/q?a=%C3%28" }) {
        EXPECT_THROW(HttpRequest("GET", target), BadRequestTarget) << target;
    }
}
