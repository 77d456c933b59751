#pragma once

#include "discovery/multicast/multicast_interface.h"

#include <memory>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <utility>

class QUdpSocket;

namespace wendaro {

struct MulticastJoinReport {
    QStringList joined; // the interfaces on which the group was joined, in order
    QList<std::pair<QString, QString>> failures; // interface name, error text
};

// One IPv4 UDP socket bound to 0.0.0.0 at the group's port and joined to the group on each
// usable interface. One socket rather than one per interface: on Linux every socket bound
// to the port receives the group's datagrams from all interfaces, so per-interface sockets
// would each get every datagram.
class MulticastListener : public QObject {
    Q_OBJECT
public:
    explicit MulticastListener(QObject* parent = nullptr);
    ~MulticastListener() override;

    // Binds with address reuse on and port reuse off, joins the group on each interface,
    // then turns multicast loopback off and sets the hop limit to 1. A failed join is
    // reported and the next interface is tried; a failure of anything else closes the
    // socket and throws MulticastError.
    MulticastJoinReport bind(const QString& group, quint16 port, const QList<MulticastInterface>& interfaces);
    void close();

    bool isBound() const;
    quint16 localPort() const;

Q_SIGNALS:
    void datagramReceived(const QByteArray& payload, const QHostAddress& sender, quint16 senderPort);
    // Receiving a pending datagram failed; the rest of that read event is abandoned.
    void receiveFailed(const QString& error);
    // The socket reported an error outside a read.
    void failed(const QString& error);

private:
    void readPending();

    std::unique_ptr<QUdpSocket> m_socket;
};

} // namespace wendaro
