#pragma once

#include "core/files/file_error_code.h"
#include "core/json/json_value.h"
#include "core/records/mapping_error.h"
#include "core/records/record.h"
#include "hosting/checks/pairing_check.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/http_request.h"
#include "hosting/http/request_limits.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <variant>

namespace wendaro {

// The record a JSON text holds, or nothing when the text is not a JSON object or the record
// cannot be decoded from it (a missing or mistyped field, an unknown enum name). Every
// request body of the server is read so: a member of another JSON kind than its field's (a
// size "10" or 1.5, a name 5) is a malformed request, not one to be guessed at.
template <RecordType R> std::optional<R> decodeJsonObjectBody(const QString& text)
{
    const std::optional<JsonValue> value = JsonValue::parse(text.toUtf8());
    if (!value || !value->isObject()) {
        return std::nullopt;
    }
    try {
        return fromMapWithExactKinds<R>(*value);
    } catch (const MappingError&) {
        return std::nullopt;
    }
}

// Either the decoded request record or the ready error answer.
template <class R> using ParsedBody = std::variant<R, HttpResponse>;

// The files API's body parsing: 413 "request-too-large" above 65536 bytes, 400
// "invalid-name" "Request body malformed" when it is not the record. A body that is not
// UTF-8 throws BodyEncodingError (answered 500).
template <RecordType R> QCoro::Task<ParsedBody<R>> parseJsonBody(HttpRequest& request)
{
    const std::optional<QString> text = co_await readLimitedBody(request);
    if (!text) {
        co_return ParsedBody<R>(bodyTooLargeResponse());
    }
    if (std::optional<R> record = decodeJsonObjectBody<R>(*text)) {
        co_return ParsedBody<R>(std::move(*record));
    }
    co_return ParsedBody<R>(errorResponse(
        400, fileErrorCodeName(FileErrorCode::invalidName), QStringLiteral("Request body malformed")));
}

// parseJsonBody for a route whose body names the paired device: a connection of no paired
// device is refused first (refuseUnpairedConnection), its body never read or parsed.
template <RecordType R>
QCoro::Task<ParsedBody<R>> parsePairedJsonBody(ProviderContainer& container, HttpRequest& request)
{
    if (std::optional<HttpResponse> refusal = refuseUnpairedConnection(container, request)) {
        co_return ParsedBody<R>(std::move(*refusal));
    }
    co_return co_await parseJsonBody<R>(request);
}

} // namespace wendaro
