/*
 * Sends datagrams from an IPv4 UDP socket whose outgoing interface can be switched between sends.
 * It must be opened before an interface is chosen or anything is sent; both throw otherwise.
 * Opening again replaces the socket, and a failed open leaves the sender closed.
 */
#include "discovery/multicast/multicast_sender.h"

#include "discovery/multicast/multicast_error.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <sys/socket.h>

namespace wendaro {

// Defined here because destroying the owned socket needs its full type, which the header only
// declares.
MulticastSender::MulticastSender() = default;

MulticastSender::~MulticastSender() = default;

void MulticastSender::open()
{
    close();
    auto socket = std::make_unique<QUdpSocket>();
    // Multicast stays on the local network: no proxy can carry it, and asking the system
    // for one costs a thread.
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
        throw MulticastError(socket->errorString());
    }
    // Set after the bind, as Qt applies socket options only once the native socket exists.
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    m_socket = std::move(socket);
}

void MulticastSender::close()
{
    if (m_socket) {
        m_socket->close();
        m_socket.reset();
    }
}

bool MulticastSender::isOpen() const
{
    return m_socket != nullptr;
}

void MulticastSender::setOutgoingInterface(const MulticastInterface& interface)
{
    if (!m_socket) {
        throw MulticastError(QStringLiteral("Socket is not open"));
    }
    const QHostAddress address(interface.address);
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        throw MulticastError(QStringLiteral("Not an IPv4 address: ") + interface.address);
    }
    in_addr chosen {};
    // Qt returns the address in host byte order, while the system call expects network order.
    chosen.s_addr = htonl(address.toIPv4Address());
    if (::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF, &chosen, sizeof chosen)
        != 0) {
        // The error number is read straight after the failed call, before another system call can
        // overwrite it.
        throw MulticastError(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

bool MulticastSender::send(const QByteArray& datagram, const QHostAddress& group, quint16 port)
{
    if (!m_socket) {
        throw MulticastError(QStringLiteral("Socket is not open"));
    }
    const qint64 written = m_socket->writeDatagram(datagram, group, port);
    if (written < 0) {
        throw MulticastError(m_socket->errorString());
    }
    // A failed write throws; false is left for a write shorter than the datagram.
    return written == datagram.size();
}

quint16 MulticastSender::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

} // namespace wendaro
