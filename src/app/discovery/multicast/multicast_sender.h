#pragma once

#include "discovery/multicast/multicast_interface.h"

#include <memory>
#include <QByteArray>
#include <QHostAddress>

class QUdpSocket;

namespace wendaro {

// An IPv4 UDP socket for sending announcements: bound to 0.0.0.0 at any free port,
// multicast loopback off, hop limit 1, the outgoing interface chosen before each send.
class MulticastSender {
public:
    MulticastSender();
    ~MulticastSender();
    MulticastSender(const MulticastSender&) = delete;
    MulticastSender& operator=(const MulticastSender&) = delete;

    // Throws MulticastError when the socket cannot be made.
    void open();
    void close();
    bool isOpen() const;

    // Sends the following datagrams out of this interface (IP_MULTICAST_IF with its
    // address); throws MulticastError.
    void setOutgoingInterface(const MulticastInterface& interface);

    // True when the whole datagram was written; throws MulticastError when the send fails.
    bool send(const QByteArray& datagram, const QHostAddress& group, quint16 port);

    quint16 localPort() const;

private:
    std::unique_ptr<QUdpSocket> m_socket;
};

} // namespace wendaro
