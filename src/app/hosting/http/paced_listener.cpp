#include "hosting/http/paced_listener.h"

#include <QSslSocket>
#include <utility>

namespace wendaro {

PacedListener::PacedListener(std::function<void(QSslSocket*)> onIncoming)
    : m_onIncoming(std::move(onIncoming))
{
    setMaxPendingConnections(kAcceptedPerTurn);
}

// Those not handed out yet are children of the listener and go with it.
PacedListener::~PacedListener() = default;

void PacedListener::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The toolkit's queue: it counts what waits in it and stops accepting when that is full.
    addPendingConnection(socket);
    if (!m_handOutPending) {
        m_handOutPending = true;
        QMetaObject::invokeMethod(
            this, [this] { handOut(); }, Qt::QueuedConnection);
    }
}

void PacedListener::handOut()
{
    m_handOutPending = false;
    // Taking one lets the toolkit accept again, from the event loop.
    while (QTcpSocket* next = nextPendingConnection()) {
        auto* socket = static_cast<QSslSocket*>(next);
        socket->setParent(nullptr);
        m_onIncoming(socket);
    }
}

} // namespace wendaro
