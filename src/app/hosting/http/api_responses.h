#pragma once

#include "core/json/json_value.h"
#include "hosting/http/http_response.h"

#include <QString>

namespace wendaro {

// A JSON answer: {"message": message}, "application/json".
HttpResponse jsonResponse(int status, const QString& message);
// A JSON answer with the object as its body; without one, an empty object.
HttpResponse jsonResponse(int status, const JsonValue& body = JsonValue::object());

// The files API's failure shape: {"code", "message", "details"}, details an empty object
// unless given.
HttpResponse errorResponse(
    int status, const QString& code, const QString& message, const JsonValue& details = JsonValue::object());

// The fixed answers of the common checks.
HttpResponse uriTooLongResponse(); // 414 request-too-large "Request URI too long"
HttpResponse bodyTooLargeResponse(); // 413 request-too-large "Request body too large"
HttpResponse rateLimitResponse(); // 429 rate-limit "Too many requests"

} // namespace wendaro
