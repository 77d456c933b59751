#pragma once

#include "core/files/file_source_error.h"
#include "core/json/json_value.h"
#include "transfers/clients/peer_http_error.h"

#include <QString>

namespace wendaro {

// A failed call to a paired host. The code is what screens translate and branch on; the
// host's own codes pass through unchanged. Codes that do not come from the host say
// nothing of why no answer arrived, so failure() keeps that: a refused connection, a
// rejected certificate, a time-out and a cancel are told apart there.
class RemoteApiException : public FileSourceError {
public:
    RemoteApiException(QString code, QString message, JsonValue details = JsonValue::object(),
        PeerFailure failure = PeerFailure::none, int statusCode = -1)
        : FileSourceError(
            code, message, std::move(details), false, (code + QStringLiteral(": ") + message).toStdString())
        , m_failure(failure)
        , m_statusCode(statusCode)
    {
    }
    RemoteApiException(FileErrorCode code, QString message, JsonValue details = JsonValue::object(),
        PeerFailure failure = PeerFailure::none, int statusCode = -1)
        : RemoteApiException(
            fileErrorCodeName(code), std::move(message), std::move(details), failure, statusCode)
    {
    }

    // How the request failed: status for an answer of the host, none for failures found in
    // an answer that arrived (a broken tree stream) or raised by a source itself.
    PeerFailure failure() const { return m_failure; }
    // The host's status, -1 when no answer arrived.
    int statusCode() const { return m_statusCode; }

private:
    PeerFailure m_failure;
    int m_statusCode;
};

} // namespace wendaro
