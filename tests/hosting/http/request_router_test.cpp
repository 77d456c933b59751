/*
 * Checks how requests find their handlers: registration refuses malformed routes, the index
 * narrows a path down to candidates, and the router tries those in registration order until one
 * answers. answering() makes handlers that can be told apart by their body, and route() runs one
 * request to its end. Index lookups take paths without the leading slash, while the router gets
 * whole targets. Each test builds its own router or index, so order numbers start at 0 again.
 */
#include "hosting/http/invalid_argument_error.h"
#include "hosting/http/request_router.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace wendaro;
using wendaro::testing::runTask;

namespace {

// The text is copied into the closure and the coroutine reads it from there, so the stored handler
// has to outlive the task it returned.
RequestHandler answering(const QString& text)
{
    return [text](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::plainText(200, text).withHeader("x-route", text.toUtf8());
    };
}

HttpResponse route(const RequestRouter& router, const char* method, const char* target)
{
    // Handlers take the request by reference, so this local has to live until runTask() has
    // brought the task to its end.
    HttpRequest request(method, target);
    return runTask(router.routeRequest(request));
}

QString bodyText(const HttpResponse& response)
{
    return QString::fromUtf8(response.body());
}

QStringList routesOf(const QList<std::shared_ptr<const RouteEntry>>& entries)
{
    QStringList routes;
    for (const auto& entry : entries) {
        routes.append(entry->verb + QLatin1Char(' ') + entry->route);
    }
    return routes;
}

} // namespace

TEST(RequestRouterRegistration, RefusesWhatIsNoRoute)
{
    struct Case {
        const char* verb;
        const char* route;
        const char* argument;
        const char* message;
    };
    const Case cases[] = {
        { "FETCH", "/a", "verb", "expected a valid HTTP method" },
        { "get", "a/b", "route", "expected route to start with a slash" },
        { "POST", "/a/<id|(a|b)>", "route", "expression for \"id\" is capturing" },
    };
    for (const Case& c : cases) {
        // An accepted route is recorded as a failure and the loop goes on; an exception of another
        // type ends the test as failed.
        RequestRouter router;
        try {
            router.addRoute(QString::fromLatin1(c.verb), QString::fromLatin1(c.route), answering("x"));
            ADD_FAILURE() << c.verb << ' ' << c.route << " was accepted";
        } catch (const InvalidArgumentError& error) {
            EXPECT_EQ(error.argumentName(), QLatin1String(c.argument)) << c.route;
            EXPECT_EQ(error.message(), QLatin1String(c.message)) << c.route;
        }
    }
    RequestRouter router;
    // A verb in lower case is accepted, and so is the group refused above once it is
    // non-capturing. One POST uses one order number.
    EXPECT_NO_THROW(
        router.addRoute(QStringLiteral("post"), QStringLiteral("/a/<id|(?:a|b)>"), answering("x")));
    EXPECT_EQ(router.index().nextOrder(), 1);
}

TEST(RequestRouterRegistration, GetAddsHeadFirstAndPostNone)
{
    RequestRouter router;
    router.post(QStringLiteral("/p"), answering("p"));
    router.get(QStringLiteral("/g"), answering("g"));
    EXPECT_EQ(
        routesOf(router.index().routeLookup(QStringLiteral("g"))), QStringList({ "HEAD /g", "GET /g" }));
    const auto candidates = router.index().routeLookup(QStringLiteral("g"));
    // The POST took order 0, so the single get() call uses 1 for HEAD and 2 for GET.
    EXPECT_EQ(candidates[0]->order, 1);
    EXPECT_EQ(candidates[1]->order, 2);
    EXPECT_EQ(routesOf(router.index().routeLookup(QStringLiteral("p"))), QStringList({ "POST /p" }));
}

TEST(RouteIndex, PlacesRoutesByLiteralSegmentsAndCollectsAlongThePath)
{
    RouteIndex index;
    const ParameterizedRequestHandler none;
    // Leading literal segments decide the place: "/a/<id>" and "/a/b<id>" both sit at a, "/<id>"
    // at the root, and "/" under the root's "" child.
    for (const char* route : { "/a/b", "/a/<id>", "/a/b<id>", "/<id>", "/", "/a/b/c" }) {
        index.insert(QStringLiteral("POST"), QString::fromLatin1(route), none, {});
    }
    struct Case {
        const char* path;
        QStringList expected;
    };
    // Lookup gives candidates, not matches: "a/x/y" stops at a, which has no child x, yet still
    // gets "/a/b<id>". The result is in registration order, not by depth, so "/a/b" precedes
    // "/<id>". "zzz" has no child of its own and falls back to the "" child, which adds "/".
    const Case cases[] = {
        // root entries, then a's, then b's; b has no "" child.
        { "a/b", { "POST /a/b", "POST /a/<id>", "POST /a/b<id>", "POST /<id>" } },
        { "a/b/c", { "POST /a/b", "POST /a/<id>", "POST /a/b<id>", "POST /<id>", "POST /a/b/c" } },
        { "a/x/y", { "POST /a/<id>", "POST /a/b<id>", "POST /<id>" } },
        { "", { "POST /<id>", "POST /" } },
        { "zzz", { "POST /<id>", "POST /" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(routesOf(index.routeLookup(QString::fromLatin1(c.path))), c.expected) << c.path;
    }
}

TEST(RequestRouterRouting, MatchesMethodAndExactPath)
{
    RequestRouter router;
    router.get(QStringLiteral("/zelcor/remote/wendaro/list"), answering("list"));
    router.post(QStringLiteral("/zelcor/remote/wendaro/entry/rename"), answering("rename"));
    router.get(QStringLiteral("/"), answering("root"));
    struct Case {
        const char* method;
        const char* target;
        int status;
        const char* body;
    };
    // The query plays no part in matching and the case of the method is ignored, but the path must
    // fit exactly, including case and trailing slash. A path registered only for another method
    // gives 404, not 405.
    const Case cases[] = {
        { "GET", "/zelcor/remote/wendaro/list?pairId=1", 200, "list" },
        { "get", "/zelcor/remote/wendaro/list", 200, "list" },
        { "GET", "/zelcor/remote/wendaro/list/", 404, "Route not found" },
        { "GET", "/zelcor/remote/wendaro/lis", 404, "Route not found" },
        { "GET", "/zelcor/remote/wendaro/LIST", 404, "Route not found" },
        { "POST", "/zelcor/remote/wendaro/list", 404, "Route not found" },
        { "POST", "/zelcor/remote/wendaro/entry/rename", 200, "rename" },
        { "GET", "/zelcor/remote/wendaro/entry/rename", 404, "Route not found" },
        { "HEAD", "/zelcor/remote/wendaro/entry/rename", 404, "Route not found" },
        { "GET", "/", 200, "root" },
    };
    for (const Case& c : cases) {
        const HttpResponse response = route(router, c.method, c.target);
        EXPECT_EQ(response.status(), c.status) << c.method << ' ' << c.target;
        EXPECT_EQ(bodyText(response), QLatin1String(c.body)) << c.method << ' ' << c.target;
    }
    const HttpResponse missing = route(router, "GET", "/nothing");
    // isNoRoute() marks the router's own miss, which the status cannot do, since a handler may
    // answer 404 itself.
    EXPECT_TRUE(missing.isNoRoute());
    EXPECT_EQ(missing.header("content-type").value_or(""), QByteArray("text/plain; charset=utf-8"));
}

TEST(RequestRouterRouting, HeadRunsTheGetHandlerAndDropsTheBody)
{
    RequestRouter router;
    int calls = 0;
    router.get(QStringLiteral("/info"), [&calls](HttpRequest&) -> QCoro::Task<HttpResponse> {
        ++calls;
        co_return HttpResponse(
            412, "{\"message\":\"Self-discovered\"}", { { "content-type", "application/json" } });
    });
    const HttpResponse response = route(router, "HEAD", "/info");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(response.status(), 412);
    EXPECT_TRUE(response.body().isEmpty());
    EXPECT_EQ(response.header("content-type").value_or(""), QByteArray("application/json"));
    // The dropped JSON still counts: 11 characters up to the colon, 17 for the quoted value and 1
    // for the brace make 29.
    EXPECT_EQ(response.header("content-length").value_or(""), QByteArray("29"));
}

TEST(RequestRouterRouting, RegistrationOrderDecidesAndParametersReachTheHandler)
{
    RequestRouter router;
    // This pattern also fits /a/b and was registered first, so it wins over the literal route
    // below.
    router.addRoute(QStringLiteral("GET"), QStringLiteral("/a/<id>"),
        ParameterizedRequestHandler(
            [](HttpRequest& request, const QStringList& values) -> QCoro::Task<HttpResponse> {
                co_return HttpResponse::plainText(200,
                    values.join(QLatin1Char(',')) + QLatin1Char('|') + request.routeParameters().value("id"));
            }));
    router.get(QStringLiteral("/a/b"), answering("literal"));
    router.addRoute(QStringLiteral("GET"), QStringLiteral("/n/<x|\\d+>/<y>"),
        ParameterizedRequestHandler([](HttpRequest&, const QStringList& values) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::plainText(200, values.join(QLatin1Char(',')));
        }));
    // Left of the bar is the value by position, right of it the same value looked up by name.
    EXPECT_EQ(bodyText(route(router, "GET", "/a/b")), QStringLiteral("b|b"));
    EXPECT_EQ(bodyText(route(router, "GET", "/n/42/z")), QStringLiteral("42,z"));
    EXPECT_EQ(route(router, "GET", "/n/x/z").status(), 404);
    EXPECT_EQ(route(router, "GET", "/a/b/c").status(), 404); // [^/]+ stays inside one segment
}

TEST(RequestRouterRouting, NotFoundAnswerPassesToTheNextCandidate)
{
    RequestRouter router;
    QStringList visited;
    router.get(QStringLiteral("/x"), [&visited](HttpRequest&) -> QCoro::Task<HttpResponse> {
        visited.append(QStringLiteral("first"));
        co_return noRouteResponse();
    });
    router.get(QStringLiteral("/x"), [&visited](HttpRequest&) -> QCoro::Task<HttpResponse> {
        visited.append(QStringLiteral("second"));
        co_return HttpResponse::plainText(200, QStringLiteral("second"));
    });
    EXPECT_EQ(bodyText(route(router, "GET", "/x")), QStringLiteral("second"));
    EXPECT_EQ(visited, QStringList({ "first", "second" }));
    // A 404 of the handler's own is an answer, not a pass.
    RequestRouter own;
    own.get(QStringLiteral("/y"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::plainText(404, QStringLiteral("Route not found"));
    });
    own.get(QStringLiteral("/y"), answering("unreached"));
    // Status and text equal the router's own miss, so neither can be what sends a request on;
    // otherwise the body would be "unreached".
    EXPECT_EQ(bodyText(route(own, "GET", "/y")), QStringLiteral("Route not found"));
}

TEST(RequestRouterRouting, HandlerExceptionPassesThroughTheRouter)
{
    RequestRouter router;
    router.get(QStringLiteral("/boom"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("boom");
        // Control never gets here, but the co_return makes the lambda a coroutine, so the
        // exception travels in the task instead of leaving the call directly.
        co_return HttpResponse();
    });
    EXPECT_THROW(route(router, "GET", "/boom"), std::runtime_error);
}
