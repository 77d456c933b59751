#pragma once

#include "core/identity/fingerprint.h"
#include "transfers/clients/peer_http_error.h"
#include "transfers/clients/peer_timeout_timers.h"

#include <QDeadlineTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace wendaro {

class CertificatePinStore;

struct PeerTimeouts {
    int connectMs = 0;
    int receiveMs = 0; // 0: no receive time-out
    qint64 sendMs = 0;
};

// One request in flight: checks the certificate of the connection that carries it, runs the
// connect, send and receive time-outs and tells how it ended. The body of the answer can be
// read as it streams in from reply().
class PeerCall : public QObject {
    Q_OBJECT
public:
    PeerCall(
        QNetworkReply* reply, QList<Fingerprint> expected, PeerTimeouts timeouts, CertificatePinStore& pins);
    ~PeerCall() override;

    QNetworkReply* reply() const { return m_reply; }
    bool isFinished() const { return m_finished; }
    PeerFailure failure() const { return m_failure; }
    int statusCode() const;
    // The error of a failed call (status failures carry the answer's body read so far).
    PeerHttpError error() const;
    void cancel();

Q_SIGNALS:
    void finished();

private:
    void onEncrypted();
    bool certificateAccepted(const QSslCertificate& certificate);
    void checkCarrierCertificate();
    void fail(PeerFailure failure, const QString& message);
    void onFinished();
    void restartReceiveTimer();
    void startSendTimer();
    bool hasBody() const;
    qint64 declaredBodyLength() const;
    void onRequestSent();
    bool readerIsBehind() const;

    QPointer<QNetworkReply> m_reply;
    QList<Fingerprint> m_expected;
    PeerTimeouts m_timeouts;
    CertificatePinStore& m_pins;
    PeerTimeoutTimers m_timers;
    bool m_carrierChecked = false;
    bool m_bodySent = false;
    bool m_finished = false;
    PeerFailure m_failure = PeerFailure::none;
    QString m_message;
    QByteArray m_errorBody;
};

} // namespace wendaro
