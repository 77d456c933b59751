#pragma once

#include "core/files/cancel_token.h"
#include "hosting/http/http_headers.h"
#include "hosting/http/http_request_body.h"
#include "hosting/http/request_target.h"

#include <memory>
#include <optional>
#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace wendaro {

// A request target whose query cannot be decoded; the connection answers it with 400.
class BadRequestTarget : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One request as the handlers see it.
class HttpRequest {
public:
    // Throws BadRequestTarget. Without a body the request has an empty one.
    HttpRequest(QByteArray method, QByteArray target, HttpHeaders headers = {},
        std::shared_ptr<HttpRequestBody> body = {});

    // The method as received (the router compares it in upper case).
    const QString& method() const { return m_method; }
    // The request target as received: path and query.
    const QString& uri() const { return m_uri; }
    // The path part of the target, still percent-encoded.
    const QString& path() const { return m_target.path; }
    const QMap<QString, QString>& queryParameters() const { return m_target.parameters; }
    std::optional<QString> queryParameter(const QString& name) const;
    const HttpHeaders& headers() const { return m_headers; }
    std::optional<QByteArray> header(QByteArrayView name) const { return m_headers.value(name); }

    // The declared Content-Length; nothing when absent or not a decimal number. A length past
    // what 63 bits hold reads as the largest qint64: compare with declaresContentLength().
    std::optional<qint64> contentLength() const;
    // Whether the declared Content-Length is exactly this length, compared as numbers of any
    // size.
    bool declaresContentLength(qint64 length) const;
    HttpRequestBody& body() { return *m_body; }

    // The full requested URI: scheme, host and port (from the Host field, else the server's
    // own address) and the target.
    QString requestedUri() const;

    // The remote IP address of the connection ("192.168.1.20").
    const QString& remoteAddress() const { return m_remoteAddress; }
    // The lower-case hex SHA-1 of the certificate the client presented in the TLS
    // handshake; empty when it presented none.
    const QString& peerCertificateFingerprint() const { return m_peerFingerprint; }

    // Values of the matched route's parameters, by name and in route order.
    const QMap<QString, QString>& routeParameters() const { return m_routeParameters; }
    const QStringList& routeParameterValues() const { return m_routeParameterValues; }
    void setRouteParameters(const QStringList& names, const QStringList& values);

    // Set by the connection that received the request.
    void setConnectionInfo(QString remoteAddress, QString peerFingerprint, QString serverAuthority);

    // Canceled once the connection that carries the request has closed: the peer went, and
    // nothing can reach it any more. Null for a request built in code.
    const CancelTokenPtr& connectionClosed() const { return m_connectionClosed; }
    void setConnectionClosed(CancelTokenPtr token) { m_connectionClosed = std::move(token); }

private:
    // The Content-Length's decimal digits without leading zeros; nothing when it has none.
    std::optional<QByteArray> contentLengthDigits() const;

    QString m_method;
    QString m_uri;
    RequestTarget m_target;
    HttpHeaders m_headers;
    std::shared_ptr<HttpRequestBody> m_body;
    QString m_remoteAddress;
    QString m_peerFingerprint;
    QString m_serverAuthority;
    QMap<QString, QString> m_routeParameters;
    QStringList m_routeParameterValues;
    CancelTokenPtr m_connectionClosed;
};

} // namespace wendaro
