#pragma once

#include "hosting/http/http_headers.h"
#include "hosting/http/response_body_source.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>

namespace wendaro {

// One answer: status, header fields and a body that is either bytes or a stream. Values
// are immutable; a streamed body is shared by copies and can be sent once.
class HttpResponse {
public:
    HttpResponse(int status = 200, QByteArray body = {}, HttpHeaders headers = {});

    // A body produced while it is sent. With a length the connection sends exactly that many
    // bytes ("content-length") and cuts the connection when the source gives more or fewer;
    // without one it uses chunked transfer coding.
    static HttpResponse streamed(int status, std::shared_ptr<ResponseBodySource> source,
        std::optional<qint64> length, HttpHeaders headers = {});
    // A body of plain text, "text/plain; charset=utf-8".
    static HttpResponse plainText(int status, const QString& text);

    int status() const { return m_status; }
    const HttpHeaders& headers() const { return m_headers; }
    std::optional<QByteArray> header(QByteArrayView name) const { return m_headers.value(name); }
    HttpResponse withHeader(const QByteArray& name, const QByteArray& value) const;

    const QByteArray& body() const { return m_body; }
    const std::shared_ptr<ResponseBodySource>& bodySource() const { return m_source; }
    // The length of the body when it is known: the bytes' size, the stream's announced
    // length, or (for an answer to HEAD) the length the body would have had.
    std::optional<qint64> bodyLength() const;

    // The same status and headers without a body (the answer to HEAD). The length the body
    // would have had is kept as "content-length" when it is known.
    HttpResponse withoutBody() const;

    // The same answer, after which the connection closes instead of waiting for another
    // request: the peer is told so and nothing more is read from it.
    HttpResponse closingConnection() const;
    bool closesConnection() const { return m_closesConnection; }

    // Whether this is the router's not-found answer, which passes a request on to the next
    // route; copies of it are it.
    bool isNoRoute() const { return m_noRoute; }

private:
    friend HttpResponse noRouteResponse();

    int m_status = 200;
    HttpHeaders m_headers;
    QByteArray m_body;
    std::shared_ptr<ResponseBodySource> m_source;
    std::optional<qint64> m_streamLength;
    bool m_noRoute = false;
    bool m_closesConnection = false;
};

// The not-found answer: 404, "Route not found" as plain text.
HttpResponse noRouteResponse();

} // namespace wendaro
