#pragma once

#include "hosting/http/http_server.h"

#include <chrono>
#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>
#include <stdexcept>

namespace wendaro {

// The server did not answer its own info request as expected.
class ServerNotReadyError : public std::runtime_error {
public:
    ServerNotReadyError(const QString& message, QUrl url)
        : std::runtime_error(message.toStdString())
        , m_url(std::move(url))
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    const QUrl& url() const { return m_url; }

private:
    QUrl m_url;
};

inline constexpr int kReadinessAttempts = 20;
inline constexpr std::chrono::milliseconds kReadinessAttemptTimeout { 500 };
inline constexpr std::chrono::milliseconds kReadinessPause { 50 };

// The probe: "https://127.0.0.1:<port>/zelcor/remote/info?deviceId=<fingerprint>".
QUrl readinessProbeUrl(quint16 port, const QString& fingerprint);

// Returns once the server answers the probe with 412 (the info route's answer to its own
// device id). Each of up to 20 attempts uses a fresh client that accepts only a certificate
// with this SHA-1 fingerprint; 50 ms pass between attempts. Throws ServerNotReadyError
// "HTTPS server did not become ready: " + the last attempt's failure.
QCoro::Task<> waitUntilServerReady(QString fingerprint, const HttpServer& server);

} // namespace wendaro
