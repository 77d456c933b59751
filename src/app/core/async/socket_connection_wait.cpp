#include "core/async/socket_connection_wait.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>

namespace wendaro {

QCoro::Task<bool> waitForConnection(QAbstractSocket& socket, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // A connection passes through a few states at most (looking up, connecting, connected or
    // back to unconnected); each turn waits for the next one.
    for (int turn = 0; turn < 8; ++turn) {
        const QAbstractSocket::SocketState state = socket.state();
        if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState
            || state == QAbstractSocket::ClosingState) {
            co_return state == QAbstractSocket::ConnectedState;
        }
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        if (remaining.count() <= 0) {
            co_return false;
        }
        auto changed = qCoro(&socket, &QAbstractSocket::stateChanged, remaining);
        if (!(co_await changed)) {
            co_return false;
        }
    }
    co_return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace wendaro
