#include "transfers/api/api_error_mapping.h"

namespace wendaro {
namespace {

QString codeForStatus(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("unpaired");
    case 403:
        return QStringLiteral("forbidden");
    case 404:
        return QStringLiteral("entry-unavailable");
    case 429:
        return QStringLiteral("rate-limit");
    case 501:
        return QStringLiteral("file-host-unsupported");
    default:
        return QStringLiteral("network-error");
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

    const QString mappedCode
        = code && code->isString() ? code->toString() : codeForStatus(answered ? error.statusCode() : -1);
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
