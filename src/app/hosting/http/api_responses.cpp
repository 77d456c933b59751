/*
 * Builds JSON answers in layers: the fixed answers go through errorResponse(), which like the
 * message overload ends in the JsonValue overload of jsonResponse(), the one place where a body
 * becomes text and gets its content type.
 */
#include "hosting/http/api_responses.h"

#include "core/files/file_error_code.h"

namespace wendaro {

HttpResponse jsonResponse(int status, const QString& message)
{
    JsonValue body = JsonValue::object();
    body.insert(QStringLiteral("message"), message);
    // The JsonValue argument selects the other overload, so this does not recurse.
    return jsonResponse(status, body);
}

HttpResponse jsonResponse(int status, const JsonValue& body)
{
    return HttpResponse(status, body.toJsonText(), { { "content-type", "application/json" } });
}

HttpResponse errorResponse(int status, const QString& code, const QString& message, const JsonValue& details)
{
    JsonValue body = JsonValue::object();
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("details"), details);
    return jsonResponse(status, body);
}

HttpResponse uriTooLongResponse()
{
    // Same code as the 413 answer: only status and message tell the two apart.
    return errorResponse(414, QStringLiteral("request-too-large"), QStringLiteral("Request URI too long"));
}

HttpResponse bodyTooLargeResponse()
{
    return errorResponse(413, QStringLiteral("request-too-large"), QStringLiteral("Request body too large"));
}

HttpResponse rateLimitResponse()
{
    return errorResponse(
        429, fileErrorCodeName(FileErrorCode::rateLimit), QStringLiteral("Too many requests"));
}

} // namespace wendaro
