/*
 * Builds answers and derives changed ones from copies, leaving the original's own fields as they
 * were. withoutBody() stores the length bodyLength() finds as a header, and bodyLength() reads it
 * back once bytes and stream are gone.
 */
#include "hosting/http/http_response.h"

namespace wendaro {

HttpResponse::HttpResponse(int status, QByteArray body, HttpHeaders headers)
    : m_status(status)
    , m_headers(std::move(headers))
    , m_body(std::move(body))
{
}

HttpResponse HttpResponse::streamed(
    int status, std::shared_ptr<ResponseBodySource> source, std::optional<qint64> length, HttpHeaders headers)
{
    HttpResponse response(status, {}, std::move(headers));
    response.m_source = std::move(source);
    response.m_streamLength = length;
    return response;
}

HttpResponse HttpResponse::plainText(int status, const QString& text)
{
    return HttpResponse(status, text.toUtf8(), { { "content-type", "text/plain; charset=utf-8" } });
}

HttpResponse HttpResponse::withHeader(const QByteArray& name, const QByteArray& value) const
{
    HttpResponse copy = *this;
    copy.m_headers.set(name, value);
    return copy;
}

HttpResponse HttpResponse::closingConnection() const
{
    HttpResponse copy = *this;
    copy.m_closesConnection = true;
    return copy;
}

std::optional<qint64> HttpResponse::bodyLength() const
{
    if (m_source && m_streamLength) {
        return m_streamLength;
    }
    if (!m_source && !m_body.isEmpty()) {
        return m_body.size();
    }
    // Reached with an empty byte body or a stream of unannounced length; "-1" or "abc" is ignored,
    // giving 0 for the former and nothing for the latter.
    if (const std::optional<QByteArray> declared = m_headers.value("content-length")) {
        bool ok = false;
        const qint64 length = declared->trimmed().toLongLong(&ok);
        if (ok && length >= 0) {
            return length;
        }
    }
    if (m_source) {
        return std::nullopt;
    }
    return 0;
}

HttpResponse HttpResponse::withoutBody() const
{
    // A rebuilt copy would lose the no-route mark, so this answer keeps its body.
    if (m_noRoute) {
        return *this;
    }
    HttpResponse copy(m_status, {}, m_headers);
    copy.m_closesConnection = m_closesConnection;
    // A 5-byte body leaves "content-length: 5", so the copy's bodyLength() is 5 again.
    if (const std::optional<qint64> length = bodyLength()) {
        copy.m_headers.set("content-length", QByteArray::number(*length));
    }
    // The copy holds no source, so the stream is finished here; copies of the original share it.
    if (m_source) {
        m_source->finish(false);
    }
    return copy;
}

HttpResponse noRouteResponse()
{
    static const HttpResponse shared = [] {
        HttpResponse response = HttpResponse::plainText(404, QStringLiteral("Route not found"));
        // Set before the instance is shared, so copies, withHeader()'s included, carry the mark.
        response.m_noRoute = true;
        return response;
    }();
    return shared;
}

} // namespace wendaro
