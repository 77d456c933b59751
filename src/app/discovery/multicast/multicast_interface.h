#pragma once

#include "discovery/network/interface_address.h"

#include <QList>
#include <QString>

namespace wendaro {

// A network interface that multicast uses, with the address that picks it as the outgoing
// interface.
struct MulticastInterface {
    WENDARO_RECORD(MulticastInterface)

    QString name;
    int index = 0;
    QString address; // its first IPv4 address that is not a loopback address

    static auto fields()
    {
        return std::tuple { field("name", &MulticastInterface::name),
            field("index", &MulticastInterface::index), field("address", &MulticastInterface::address) };
    }
};

// False for the names of the peer-to-peer Wi-Fi links ("awdl…", "llw…"), whatever the case.
bool isUsableMulticastInterfaceName(const QString& name);

// The usable interfaces among the listed addresses, in listing order, one per interface.
QList<MulticastInterface> usableMulticastInterfaces(const QList<InterfaceAddress>& addresses);

// The usable interfaces of this computer, enumerated now.
QList<MulticastInterface> enumerateMulticastInterfaces();

} // namespace wendaro
