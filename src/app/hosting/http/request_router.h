#pragma once

#include "hosting/http/route_index.h"

#include <memory>

namespace wendaro {

// Hands each request to the first registered route, in registration order, whose method
// and path match; a handler that answers noRouteResponse() passes the request on. Routes are
// registered before the server starts and never change while it runs.
class RequestRouter {
public:
    // Registers a route; a GET route also gets a HEAD route with the same handler, one
    // registration number earlier, that drops the body of its answers. Throws
    // InvalidArgumentError("verb") for a verb that is no HTTP method, and as parseRouteEntry.
    void addRoute(const QString& verb, const QString& route, RequestHandler handler);
    void addRoute(const QString& verb, const QString& route, ParameterizedRequestHandler handler);
    void get(const QString& route, RequestHandler handler)
    {
        addRoute(QStringLiteral("GET"), route, std::move(handler));
    }
    void post(const QString& route, RequestHandler handler)
    {
        addRoute(QStringLiteral("POST"), route, std::move(handler));
    }

    // The answer of the matching route, or noRouteResponse(). A handler's exception passes.
    QCoro::Task<HttpResponse> routeRequest(HttpRequest& request) const;

    const RouteIndex& index() const { return m_index; }

    // The router as the server's request handler; it keeps the router alive.
    static RequestHandler handlerOf(std::shared_ptr<const RequestRouter> router);

private:
    RouteIndex m_index;
};

// The middleware of HEAD routes: runs the GET handler and keeps status and headers of its
// answer without the body.
RequestHandler headWithoutBody(RequestHandler handler);

} // namespace wendaro
