#pragma once

#include "core/json/json_value.h"
#include "transfers/clients/peer_http_error.h"

#include <exception>
#include <QString>
#include <string>

namespace wendaro {

// A failed call to a paired host. The code is what screens translate and branch on; the
// host's own codes pass through unchanged. Codes that do not come from the host say
// nothing of why no answer arrived, so failure() keeps that: a refused connection, a
// rejected certificate, a time-out and a cancel are told apart there.
class RemoteApiException : public std::exception {
public:
    RemoteApiException(QString code, QString message, JsonValue details = JsonValue::object(),
        PeerFailure failure = PeerFailure::none, int statusCode = -1)
        : m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(details.isObject() ? std::move(details) : JsonValue::object())
        , m_failure(failure)
        , m_statusCode(statusCode)
        , m_what((m_code + QStringLiteral(": ") + m_message).toStdString())
    {
    }

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // Always a JSON object; empty when the failure carried none.
    const JsonValue& details() const { return m_details; }
    // How the request failed: status for an answer of the host, none for failures found in
    // an answer that arrived (a broken tree stream) or raised by a source itself.
    PeerFailure failure() const { return m_failure; }
    // The host's status, -1 when no answer arrived.
    int statusCode() const { return m_statusCode; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_message;
    JsonValue m_details;
    PeerFailure m_failure;
    int m_statusCode;
    std::string m_what;
};

} // namespace wendaro
