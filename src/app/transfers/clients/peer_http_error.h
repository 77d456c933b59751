#pragma once

#include "core/records/enum_names.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace wendaro {

// Why a request to a peer failed. Time-outs and cancels are told apart so that a stalled
// transfer is never shown as something the user did.
WENDARO_ENUM(PeerFailure, none, status, connection, pinRejected, pinMissing, connectTimeout, sendTimeout,
    receiveTimeout, canceled)

// A failed request to a peer. A non-2xx answer keeps its status and body so that the files
// API client can map the host's error code.
class PeerHttpError : public std::runtime_error {
public:
    PeerHttpError(PeerFailure failure, const QString& message, int statusCode = -1, QByteArray body = {})
        : std::runtime_error(message.toStdString())
        , m_failure(failure)
        , m_statusCode(statusCode)
        , m_body(std::move(body))
    {
    }

    PeerFailure failure() const { return m_failure; }
    // -1 when no answer arrived.
    int statusCode() const { return m_statusCode; }
    const QByteArray& body() const { return m_body; }
    bool isTimeout() const
    {
        return m_failure == PeerFailure::connectTimeout || m_failure == PeerFailure::sendTimeout
            || m_failure == PeerFailure::receiveTimeout;
    }

private:
    PeerFailure m_failure;
    int m_statusCode;
    QByteArray m_body;
};

} // namespace wendaro
