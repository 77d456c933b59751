/*
 * Caps what a request may make the server take in as text: the length of its URI, and a body that
 * is read whole and decoded strictly.
 */
#include "hosting/http/request_limits.h"

#include <QStringDecoder>

namespace wendaro {

bool isUriTooLong(const HttpRequest& request)
{
    return request.requestedUri().size() > kMaxRequestUriLength;
}

QCoro::Task<std::optional<QString>> readLimitedBody(HttpRequest& request)
{
    const std::optional<qint64> declared = request.contentLength();
    // A body of exactly 65536 bytes passes; one without a declared length is left to readAll's
    // limit.
    if (declared && *declared > kMaxLimitedBodyBytes) {
        co_return std::nullopt;
    }
    const std::optional<QByteArray> bytes = co_await request.body().readAll(kMaxLimitedBodyBytes);
    if (!bytes) {
        co_return std::nullopt;
    }
    // Stateless makes a character cut off at the end an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        throw BodyEncodingError("The request body is not valid UTF-8");
    }
    co_return text;
}

} // namespace wendaro
