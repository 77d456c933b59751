#pragma once

#include <functional>
#include <QTcpServer>

class QSslSocket;

namespace wendaro {

// A listening socket that hands its connections out a few at a time, each batch from a turn of
// the event loop of its own.
//
// Left to itself the toolkit accepts for as long as the system has a connection waiting, all
// in one go. Peers that open a new connection as soon as one of theirs is closed keep that
// queue from ever being empty, and a server that closes one for each it accepts (a stranger
// giving way to a newcomer) then never leaves the accepting: no handshake goes on, and what
// the closed connections leave to be deleted from the event loop piles up for as long as the
// peers keep at it. Here at most kAcceptedPerTurn wait to be handed out; the toolkit stops
// accepting until they are, and starts again as they go.
class PacedListener : public QTcpServer {
public:
    static constexpr int kAcceptedPerTurn = 8;

    // onIncoming takes ownership of each connected socket; TLS has not started on it.
    explicit PacedListener(std::function<void(QSslSocket*)> onIncoming);
    ~PacedListener() override;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void handOut();

    std::function<void(QSslSocket*)> m_onIncoming;
    bool m_handOutPending = false;
};

} // namespace wendaro
