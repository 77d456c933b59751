/*
 * Builds a request from its received parts and answers questions about its target, body length and
 * full address. The target is parsed during construction, which throws on failure, so a finished
 * object has a parsed one. Both length queries rest on one normalised digit text taken from the
 * header. requestedUri falls back on the authority given to setConnectionInfo, so that call has to
 * come first.
 */
#include "hosting/http/http_request.h"

#include <algorithm>
#include <limits>

namespace wendaro {

// A null body becomes a default MemoryRequestBody.
HttpRequest::HttpRequest(
    QByteArray method, QByteArray target, HttpHeaders headers, std::shared_ptr<HttpRequestBody> body)
    : m_method(QString::fromLatin1(method))
    , m_uri(QString::fromUtf8(target))
    , m_headers(std::move(headers))
    , m_body(body ? std::move(body) : std::make_shared<MemoryRequestBody>())
{
    std::optional<RequestTarget> parsed = parseRequestTarget(target);
    if (!parsed) {
        throw BadRequestTarget("malformed query in the request target");
    }
    m_target = std::move(*parsed);
}

std::optional<QString> HttpRequest::queryParameter(const QString& name) const
{
    const auto found = m_target.parameters.constFind(name);
    if (found == m_target.parameters.cend()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QByteArray> HttpRequest::contentLengthDigits() const
{
    const std::optional<QByteArray> text = header("content-length");
    if (!text) {
        return std::nullopt;
    }
    QByteArray digits = text->trimmed();
    // The empty case needs its own test, as all_of accepts an empty range. A sign or a list such
    // as "5, 5" yields nothing.
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Without leading zeros, so that equal lengths are equal texts; "0" stays.
    qsizetype zeros = 0;
    // Stopping before the last digit turns "007" into "7" and "000" into "0".
    while (zeros < digits.size() - 1 && digits[zeros] == '0') {
        ++zeros;
    }
    return digits.sliced(zeros);
}

std::optional<qint64> HttpRequest::contentLength() const
{
    const std::optional<QByteArray> digits = contentLengthDigits();
    if (!digits) {
        return std::nullopt;
    }
    // A length past what a signed 64-bit count holds is still a length, and more than any
    // limit: it must not read as absent.
    bool ok = false;
    // With digits only, conversion fails just on overflow: 9223372036854775808 gives
    // 9223372036854775807.
    const qint64 length = digits->toLongLong(&ok);
    return ok ? length : std::numeric_limits<qint64>::max();
}

bool HttpRequest::declaresContentLength(qint64 length) const
{
    // Comparing texts keeps an overflowing length from equalling the capped maximum; an absent or
    // malformed one matches nothing.
    return length >= 0 && contentLengthDigits() == QByteArray::number(length);
}

QString HttpRequest::requestedUri() const
{
    if (!m_uri.startsWith(QLatin1Char('/'))) {
        return m_uri; // absolute form, or "*"
    }
    const std::optional<QByteArray> host = header("host");
    const QString authority = host && !host->isEmpty() ? QString::fromUtf8(*host) : m_serverAuthority;
    return QStringLiteral("https://") + authority + m_uri;
}

void HttpRequest::setRouteParameters(const QStringList& names, const QStringList& values)
{
    m_routeParameters.clear();
    // Pairs stop at the shorter list, while the value list below keeps any surplus.
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
        m_routeParameters.insert(names[i], values[i]);
    }
    m_routeParameterValues = values;
}

void HttpRequest::setConnectionInfo(QString remoteAddress, QString peerFingerprint, QString serverAuthority)
{
    m_remoteAddress = std::move(remoteAddress);
    m_peerFingerprint = std::move(peerFingerprint);
    m_serverAuthority = std::move(serverAuthority);
}

} // namespace wendaro
