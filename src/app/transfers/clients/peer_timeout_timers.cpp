/*
 * Limits the phases of a request with three timers that report their own PeerFailure through one
 * callback. wire() has to run before a timer is started, since it makes them single-shot and
 * connects their handlers. The send limit is held as a deadline, so its timer may fire early and
 * be armed again.
 */
#include "transfers/clients/peer_timeout_timers.h"

#include <algorithm>
#include <limits>

namespace wendaro {

void PeerTimeoutTimers::wire(QObject* owner, std::function<void(PeerFailure, const QString&)> fail,
    std::function<bool()> readerIsBehind, std::function<void()> restartReceive)
{
    for (QTimer* timer : { &connect, &send, &receive })
        timer->setSingleShot(true);
    QObject::connect(&connect, &QTimer::timeout, owner,
        [fail] { fail(PeerFailure::connectTimeout, QStringLiteral("Connection timed out")); });
    QObject::connect(&send, &QTimer::timeout, owner, [this, fail] {
        if (!m_sendDeadline.hasExpired()) {
            armSend();
            return;
        }
        fail(PeerFailure::sendTimeout, QStringLiteral("Sending the request timed out"));
    });
    QObject::connect(&receive, &QTimer::timeout, owner, [fail, readerIsBehind, restartReceive] {
        if (readerIsBehind()) {
            restartReceive();
            return;
        }
        fail(PeerFailure::receiveTimeout, QStringLiteral("Receiving the answer timed out"));
    });
}

void PeerTimeoutTimers::startSend(qint64 sendMs)
{
    m_sendDeadline = QDeadlineTimer(sendMs);
    armSend();
}

// A timer runs at most about 24 days, less than the transfer client's 30-day send limit, so
// a long limit is waited for in steps.
void PeerTimeoutTimers::armSend()
{
    // QTimer::start takes an int, so a 30-day limit of 2,592,000,000 ms first runs for
    // 2,147,483,647 ms, and the timeout handler then arms the remaining 444,516,353 ms.
    constexpr qint64 kLongestTimerMs = std::numeric_limits<int>::max();
    const qint64 remaining = std::max<qint64>(0, m_sendDeadline.remainingTime());
    send.start(int(std::min(remaining, kLongestTimerMs)));
}

void PeerTimeoutTimers::stopAll()
{
    connect.stop();
    send.stop();
    receive.stop();
}

} // namespace wendaro
