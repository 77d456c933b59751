#pragma once

#include "hosting/http/request_handler.h"

#include <optional>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace wendaro {

// One registered route.
struct RouteEntry {
    int order = 0; // registration number within its router
    QString verb; // upper case
    QString route; // as registered, starting with "/"
    ParameterizedRequestHandler handler;
    RequestMiddleware middleware; // the identity unless set
    QRegularExpression pattern; // anchored, case-sensitive
    QStringList parameterNames; // in route order

    bool hasParameters() const { return !parameterNames.isEmpty(); }
    // The parameter values when "/" + the relative path matches the route; parameterless
    // routes compare as plain text.
    std::optional<QStringList> match(const QString& path) const;
    // The handler wrapped in the middleware, called with the request and the values.
    QCoro::Task<HttpResponse> invoke(HttpRequest& request, const QStringList& parameterValues) const;
};

// Whether the verb (in upper case) is one of the HTTP methods a route may have.
bool isKnownHttpMethod(const QString& verb);

// Compiles a route. Throws InvalidArgumentError("route") for a route without its leading
// "/" or with a capturing parameter expression.
RouteEntry parseRouteEntry(const QString& verb, const QString& route, ParameterizedRequestHandler handler,
    RequestMiddleware middleware, int order);

} // namespace wendaro
