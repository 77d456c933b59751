/*
 * Receives the multicast group's datagrams on one shared-address UDP socket and passes each on as
 * a signal. Binding replaces any earlier socket, joins the interfaces one by one and connects the
 * signals before the socket becomes the current one. Handlers run inside the read loop and may
 * close or rebind the listener, so the loop and the error handler compare their socket with the
 * current one before they go on.
 */
#include "discovery/multicast/multicast_listener.h"

#include "discovery/multicast/multicast_error.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QUdpSocket>

namespace wendaro {

namespace {

void applySendOptions(QUdpSocket& socket)
{
    socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
}

} // namespace

MulticastListener::MulticastListener(QObject* parent)
    : QObject(parent)
{
}

MulticastListener::~MulticastListener()
{
    close();
}

MulticastJoinReport MulticastListener::bind(
    const QString& group, quint16 port, const QList<MulticastInterface>& interfaces)
{
    // The old socket goes first, so a failed bind leaves the listener closed and not on its former
    // port.
    close();
    auto socket = std::make_unique<QUdpSocket>();
    // Multicast stays on the local network: no proxy can carry it, and asking the system
    // for one costs a thread.
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress)) {
        throw MulticastError(socket->errorString());
    }

    MulticastJoinReport report;
    const QHostAddress groupAddress(group);
    for (const MulticastInterface& interface : interfaces) {
        // A null address means the group text did not parse; every interface then gets its own
        // failure entry and nothing is thrown.
        if (groupAddress.isNull()) {
            report.failures.append({ interface.name, QStringLiteral("Invalid multicast group: ") + group });
            continue;
        }
        const QNetworkInterface networkInterface = QNetworkInterface::interfaceFromIndex(interface.index);
        if (!networkInterface.isValid()) {
            report.failures.append({ interface.name, QStringLiteral("No such interface") });
            continue;
        }
        if (socket->joinMulticastGroup(groupAddress, networkInterface)) {
            report.joined.append(interface.name);
        } else {
            report.failures.append({ interface.name, socket->errorString() });
        }
    }
    applySendOptions(*socket);

    QUdpSocket* raw = socket.get();
    // Connected after the joins, so a join error appears in the report and is not emitted as a
    // failure signal.
    connect(raw, &QUdpSocket::readyRead, this, &MulticastListener::readPending);
    connect(raw, &QAbstractSocket::errorOccurred, this, [this, raw] {
        if (m_socket.get() == raw) {
            Q_EMIT failed(raw->errorString());
        }
    });
    m_socket = std::move(socket);
    return report;
}

void MulticastListener::close()
{
    if (!m_socket) {
        return;
    }
    // Emptying the member before closing makes a read loop further up the stack see that its
    // socket is no longer current.
    std::unique_ptr<QUdpSocket> socket = std::move(m_socket);
    socket->disconnect(this);
    socket->close();
    // The socket may be the sender of the signal being delivered right now.
    socket.release()->deleteLater();
}

bool MulticastListener::isBound() const
{
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

quint16 MulticastListener::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void MulticastListener::readPending()
{
    // A receiver may close, rebind or delete the listener while it handles a datagram.
    QPointer<MulticastListener> guard(this);
    QUdpSocket* socket = m_socket.get();
    // The guard is tested first because the member must not be read once a handler has deleted the
    // listener. The old socket's deletion is deferred, so comparing the local pointer stays valid
    // after a close.
    while (guard && socket && socket == m_socket.get() && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid()) {
            Q_EMIT receiveFailed(socket->errorString());
            return;
        }
        Q_EMIT datagramReceived(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace wendaro
