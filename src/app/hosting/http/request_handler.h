#pragma once

#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"

#include <functional>
#include <qcoro/qcorotask.h>
#include <QStringList>

namespace wendaro {

// Answers one request. The request lives until the answer is complete. A handler that
// throws is answered 500 by the server layer.
using RequestHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest& request)>;

// A handler of a route with parameters, given their values in route order.
using ParameterizedRequestHandler
    = std::function<QCoro::Task<HttpResponse>(HttpRequest& request, const QStringList& parameterValues)>;

// Wraps a handler.
using RequestMiddleware = std::function<RequestHandler(RequestHandler handler)>;

} // namespace wendaro
