/*
 * Turns a route text into a RouteEntry and later tests paths against it and runs its handler.
 * parseRouteEntry translates each "<name>" or "<name|expression>" into one capture group and
 * records the name at the same position, so match() can read the values by group number. invoke()
 * then hands the values to both the request and the handler. The known verbs are held in upper
 * case and looked up exactly.
 */
#include "hosting/http/route_entry.h"

#include "hosting/http/invalid_argument_error.h"

#include <QSet>

namespace wendaro {

namespace {

const QSet<QString>& knownMethods()
{
    static const QSet<QString> methods { QStringLiteral("ACL"), QStringLiteral("BASELINE-CONTROL"),
        QStringLiteral("BIND"), QStringLiteral("CHECKIN"), QStringLiteral("CHECKOUT"),
        QStringLiteral("CONNECT"), QStringLiteral("COPY"), QStringLiteral("DELETE"), QStringLiteral("GET"),
        QStringLiteral("HEAD"), QStringLiteral("LABEL"), QStringLiteral("LINK"), QStringLiteral("LOCK"),
        QStringLiteral("MERGE"), QStringLiteral("MKACTIVITY"), QStringLiteral("MKCALENDAR"),
        QStringLiteral("MKCOL"), QStringLiteral("MKREDIRECTREF"), QStringLiteral("MKWORKSPACE"),
        QStringLiteral("MOVE"), QStringLiteral("OPTIONS"), QStringLiteral("ORDERPATCH"),
        QStringLiteral("PATCH"), QStringLiteral("POST"), QStringLiteral("PRI"), QStringLiteral("PROPFIND"),
        QStringLiteral("PROPPATCH"), QStringLiteral("PUT"), QStringLiteral("REBIND"),
        QStringLiteral("REPORT"), QStringLiteral("SEARCH"), QStringLiteral("TRACE"), QStringLiteral("UNBIND"),
        QStringLiteral("UNCHECKOUT"), QStringLiteral("UNLINK"), QStringLiteral("UNLOCK"),
        QStringLiteral("UPDATE"), QStringLiteral("UPDATEREDIRECTREF"), QStringLiteral("VERSION-CONTROL") };
    return methods;
}

// Parameters whose own expression captures would shift the groups the values are read from.
void requireNonCapturing(const QString& name, const QString& expression)
{
    // The expression is compiled alone, before it joins the route's pattern, so the error can name
    // its parameter. The added alternative holds no group, so captureCount() counts only those of
    // the expression: "(a|b)" gives 1 and is refused, "(?:a|b)" gives 0.
    const QRegularExpression probe(QStringLiteral("^(?:") + expression + QStringLiteral(")|.*$"));
    if (!probe.isValid()) {
        throw InvalidArgumentError(QStringLiteral("route"),
            QStringLiteral("expression for \"") + name + QStringLiteral("\" is invalid: ")
                + probe.errorString());
    }
    if (probe.captureCount() > 0) {
        throw InvalidArgumentError(QStringLiteral("route"),
            QStringLiteral("expression for \"") + name + QStringLiteral("\" is capturing"));
    }
}

// Handler and values come by value so that the coroutine frame keeps them, even if the lambda that
// started the call is gone before it finishes.
QCoro::Task<HttpResponse> callWithValues(
    ParameterizedRequestHandler handler, HttpRequest& request, QStringList values)
{
    co_return co_await handler(request, values);
}

} // namespace

bool isKnownHttpMethod(const QString& verb)
{
    return knownMethods().contains(verb);
}

RouteEntry parseRouteEntry(const QString& verb, const QString& route, ParameterizedRequestHandler handler,
    RequestMiddleware middleware, int order)
{
    if (!route.startsWith(QLatin1Char('/'))) {
        throw InvalidArgumentError(
            QStringLiteral("route"), QStringLiteral("expected route to start with a slash"));
    }
    RouteEntry entry;
    entry.order = order;
    entry.verb = verb;
    entry.route = route;
    entry.handler = std::move(handler);
    entry.middleware = std::move(middleware);

    // Group 1 is literal text, group 2 a name, group 3 its expression: "/a/<id|\d+>" yields "/a/",
    // "id" and "\d+", and the finished pattern is equivalent to ^/a/(\d+)$.
    static const QRegularExpression scanner(QStringLiteral("([^<]*)(?:<([^>|]+)(?:\\|([^>]*))?>)?"));
    QString pattern;
    qsizetype position = 0;
    while (position < route.size()) {
        const QRegularExpressionMatch part = scanner.match(
            route, position, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // Every part of the scanner is optional, so at such a "<" it matches empty text; stepping
        // on by one character keeps the loop from standing still.
        if (!part.hasMatch() || part.capturedLength(0) == 0) {
            // A "<" that opens no well-formed parameter is literal text.
            pattern += QRegularExpression::escape(route.mid(position, 1));
            ++position;
            continue;
        }
        pattern += QRegularExpression::escape(part.captured(1));
        if (part.hasCaptured(2)) {
            const QString name = part.captured(2);
            entry.parameterNames.append(name);
            // Without an expression of its own, a parameter takes one or more characters within a
            // single path segment.
            QString expression = QStringLiteral("[^/]+");
            if (part.hasCaptured(3)) {
                expression = part.captured(3);
                requireNonCapturing(name, expression);
            }
            pattern += QLatin1Char('(') + expression + QLatin1Char(')');
        }
        position = part.capturedEnd(0);
    }
    entry.pattern = QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
    return entry;
}

std::optional<QStringList> RouteEntry::match(const QString& path) const
{
    if (!hasParameters()) {
        return path == route ? std::optional<QStringList>(QStringList()) : std::nullopt;
    }
    const QRegularExpressionMatch found = pattern.match(path);
    if (!found.hasMatch()) {
        return std::nullopt;
    }
    QStringList values;
    // Group 0 is the whole match, so the values start at 1: "/a/<x>/<y>" against "/a/1/2" gives
    // "1" and "2".
    for (int group = 1; group <= parameterNames.size(); ++group) {
        values.append(found.captured(group));
    }
    return values;
}

QCoro::Task<HttpResponse> RouteEntry::invoke(HttpRequest& request, const QStringList& parameterValues) const
{
    // Set before the handler runs, so that it can read them from the request; the next matching
    // route sets its own if this one passes the request on.
    request.setRouteParameters(parameterNames, parameterValues);
    RequestHandler plain = [handler = handler, parameterValues](
                               HttpRequest& r) { return callWithValues(handler, r, parameterValues); };
    // The local keeps the wrapped handler in the coroutine frame until the awaited call ends.
    const RequestHandler wrapped = middleware ? middleware(std::move(plain)) : std::move(plain);
    co_return co_await wrapped(request);
}

} // namespace wendaro
