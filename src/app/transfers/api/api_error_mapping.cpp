/*
 * Translates a failed peer request into the exception the files code works with. Code, message and
 * details are each taken from the host's JSON body if usable there and filled in separately if
 * not, so a partly valid body still contributes.
 */
#include "transfers/api/api_error_mapping.h"

namespace wendaro {
namespace {

// Used when the body names no code. Statuses not listed, such as 500, and the -1 passed when no
// answer came both become networkError.
FileErrorCode codeForStatus(int status)
{
    switch (status) {
    case 401:
        return FileErrorCode::unpaired;
    case 403:
        return FileErrorCode::forbidden;
    case 404:
        return FileErrorCode::entryUnavailable;
    case 429:
        return FileErrorCode::rateLimit;
    case 501:
        return FileErrorCode::fileHostUnsupported;
    default:
        return FileErrorCode::networkError;
    }
}

} // namespace

RemoteApiException mapApiError(const PeerHttpError& error)
{
    const bool answered = error.failure() == PeerFailure::status;
    std::optional<JsonValue> body;
    if (answered && !error.body().isEmpty())
        body = JsonValue::parse(error.body());
    const JsonValue* code = body ? body->member(u"code") : nullptr;
    const JsonValue* message = body ? body->member(u"message") : nullptr;
    const JsonValue* details = body ? body->member(u"details") : nullptr;

    // A 403 with an empty body gives the name of forbidden; a 403 whose body has a string code
    // gives that string unchanged, even if it is unknown here.
    const QString mappedCode = code && code->isString()
        ? code->toString()
        : fileErrorCodeName(codeForStatus(answered ? error.statusCode() : -1));
    // Falls back from the body's message to the error's own text and last to the code, so the
    // message is not left blank merely because the host sent none.
    QString mappedMessage;
    if (message && !message->isNull())
        mappedMessage = message->textForm();
    else if (error.what()[0] != '\0')
        mappedMessage = QString::fromUtf8(error.what());
    else
        mappedMessage = mappedCode;
    return RemoteApiException(mappedCode, mappedMessage,
        details && details->isObject() ? *details : JsonValue::object(), error.failure(),
        answered ? error.statusCode() : -1);
}

} // namespace wendaro
