#pragma once

#include "transfers/clients/peer_http_error.h"

#include <functional>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace wendaro {

// The connect, send and receive time-outs of one exchange with a peer, each failing it with
// its own reason. When the receive time-out comes while our reader still holds the peer's
// bytes, the peer is the one kept waiting, so the wait starts again instead.
class PeerTimeoutTimers {
public:
    void wire(QObject* owner, std::function<void(PeerFailure, const QString&)> fail,
        std::function<bool()> readerIsBehind, std::function<void()> restartReceive);
    void startSend(qint64 sendMs);
    // The exchange is over: none of the three may fire.
    void stopAll();

    QTimer connect;
    QTimer send;
    QTimer receive;

private:
    void armSend();

    QDeadlineTimer m_sendDeadline;
};

} // namespace wendaro
