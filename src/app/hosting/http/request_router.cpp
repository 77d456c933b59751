/*
 * Registers handlers in m_index and answers a request by awaiting the matching candidates one
 * after another until one takes it. The free coroutines take the handler or router by value, so
 * the coroutine frame owns it while suspended; the request is only referenced and must outlive the
 * task.
 */
#include "hosting/http/request_router.h"

#include "hosting/http/invalid_argument_error.h"

namespace wendaro {

namespace {

QCoro::Task<HttpResponse> answerWithoutBody(RequestHandler handler, HttpRequest& request)
{
    const HttpResponse response = co_await handler(request);
    co_return response.withoutBody();
}

QCoro::Task<HttpResponse> routeThrough(std::shared_ptr<const RequestRouter> router, HttpRequest& request)
{
    co_return co_await router->routeRequest(request);
}

} // namespace

RequestHandler headWithoutBody(RequestHandler handler)
{
    return
        [handler = std::move(handler)](HttpRequest& request) { return answerWithoutBody(handler, request); };
}

void RequestRouter::addRoute(const QString& verb, const QString& route, RequestHandler handler)
{
    // Naming the parameterized type selects the other overload, which does the work; the route
    // values are dropped here.
    addRoute(verb, route,
        ParameterizedRequestHandler([handler = std::move(handler)](HttpRequest& request, const QStringList&) {
            return handler(request);
        }));
}

void RequestRouter::addRoute(const QString& verb, const QString& route, ParameterizedRequestHandler handler)
{
    const QString upper = verb.toUpper();
    if (!isKnownHttpMethod(upper)) {
        throw InvalidArgumentError(QStringLiteral("verb"), QStringLiteral("expected a valid HTTP method"));
    }
    // HEAD goes in first with a copy of the handler, so it takes number n and GET takes n + 1; the
    // move below must stay the handler's last use.
    if (upper == QLatin1String("GET")) {
        m_index.insert(QStringLiteral("HEAD"), route, handler, &headWithoutBody);
    }
    m_index.insert(upper, route, std::move(handler), {});
}

QCoro::Task<HttpResponse> RequestRouter::routeRequest(HttpRequest& request) const
{
    const QString method = request.method().toUpper();
    const QString& path = request.path();
    // The index wants no leading slash, match() wants one: "/a/b" gives "a/b" and "/a/b", and an
    // empty path gives "" and "/".
    const QString relative = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    const QString matched = QLatin1Char('/') + relative;
    for (const std::shared_ptr<const RouteEntry>& entry : m_index.routeLookup(relative)) {
        if (entry->verb != method) {
            continue;
        }
        const std::optional<QStringList> values = entry->match(matched);
        if (!values) {
            continue;
        }
        HttpResponse response = co_await entry->invoke(request, *values);
        if (!response.isNoRoute()) {
            co_return response;
        }
    }
    co_return noRouteResponse();
}

RequestHandler RequestRouter::handlerOf(std::shared_ptr<const RequestRouter> router)
{
    return [router = std::move(router)](HttpRequest& request) { return routeThrough(router, request); };
}

} // namespace wendaro
